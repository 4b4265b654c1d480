#include "core/mail/email_address.h"

#include <arpa/inet.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <memory>

#include "core/mail/account_key.h"

namespace velmora::mail {

namespace {

constexpr std::size_t kMaxLocalBytes = 64;
constexpr std::size_t kMaxDomainBytes = 253;
constexpr std::size_t kMaxAddressBytes = 254;

std::unexpected<std::string> reason(const char* text) { return std::unexpected(std::string(text)); }

bool is_atext(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool valid_dot_atom(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  char previous = 0;
  for (char c : text) {
    if (c == '.') {
      if (previous == '.') return false;
    } else if (!is_atext(static_cast<unsigned char>(c))) {
      return false;
    }
    previous = c;
  }
  return true;
}

bool valid_quoted_string(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      if (i + 2 >= text.size()) return false;  // the escape would swallow the closing quote
      const auto escaped = static_cast<unsigned char>(text[++i]);
      if (escaped < 0x20 || escaped > 0x7e) return false;
    } else if (c == '"' || c < 0x20 || c > 0x7e) {
      return false;
    }
  }
  return true;
}

bool valid_local_part(std::string_view local) {
  if (local.size() > kMaxLocalBytes) return false;
  return valid_dot_atom(local) || valid_quoted_string(local);
}

bool valid_host_name(std::string_view domain) {
  if (domain.empty() || domain.size() > kMaxDomainBytes) return false;
  std::size_t start = 0;
  while (start <= domain.size()) {
    std::size_t end = domain.find('.', start);
    if (end == std::string_view::npos) end = domain.size();
    std::string_view label = domain.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
    start = end + 1;
  }
  return true;
}

bool valid_address_literal(std::string_view domain) {
  std::string inner(domain.substr(1, domain.size() - 2));
  unsigned char buffer[16];
  if (inner.rfind("IPv6:", 0) == 0) return inet_pton(AF_INET6, inner.c_str() + 5, buffer) == 1;
  return inet_pton(AF_INET, inner.c_str(), buffer) == 1;
}

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The ASCII form of an international domain name, or nothing when it has none.
std::optional<std::string> ascii_domain(std::string_view domain) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UIDNA, IdnaCloser> idna(
      uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status));
  if (U_FAILURE(status)) return std::nullopt;
  std::string out(256, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  std::int32_t length = uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<std::int32_t>(domain.size()),
                                               out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
  if (U_FAILURE(status) || info.errors != 0 || length < 0 || static_cast<std::size_t>(length) > out.size())
    return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace

std::expected<EmailAddress, std::string> parse_email_address(std::string_view text) {
  if (text.empty()) return reason("Missing domain or user");

  const auto opening = std::count(text.begin(), text.end(), '<');
  const auto closing = std::count(text.begin(), text.end(), '>');
  if (opening != closing) return reason("Unbalanced angle bracket");
  // A bare address carries no brackets; "Name <a@b>" belongs in the separate name field.
  if (opening > 0) return reason("Invalid input");

  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return reason("Invalid input");

  const auto at = text.rfind('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == text.size()) return reason("Missing domain or user");
  std::string_view local = text.substr(0, at);
  std::string_view domain = text.substr(at + 1);

  if (!valid_local_part(local)) return reason("Invalid email user");

  std::string ascii;
  if (domain.front() == '[' || domain.back() == ']') {
    if (domain.size() < 2 || domain.front() != '[' || domain.back() != ']' || !valid_address_literal(domain))
      return reason("Invalid email domain");
    ascii = std::string(domain);
  } else if (std::any_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    auto converted = ascii_domain(domain);
    if (!converted || !valid_host_name(*converted)) return reason("Invalid email domain");
    ascii = std::move(*converted);
  } else {
    if (!valid_host_name(domain)) return reason("Invalid email domain");
    ascii = std::string(domain);
  }

  if (local.size() + 1 + ascii.size() > kMaxAddressBytes) return reason("Invalid input");
  return EmailAddress{std::string(local), std::move(ascii)};
}

std::string fold_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_break = false;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n') {
      if (!in_break) out.push_back(' ');
      in_break = true;
      continue;
    }
    in_break = false;
    out.push_back((u < 0x20 && c != '\t') || u == 0x7f ? ' ' : c);
  }
  return out;
}

std::expected<Mailbox, std::string> create_mailbox(const std::optional<std::string>& name, std::string_view address,
                                                   std::string_view role) {
  auto parsed = parse_email_address(trim_unicode_space(address));
  if (!parsed) return std::unexpected("Invalid " + std::string(role) + " email address: " + parsed.error());
  Mailbox mailbox{std::nullopt, std::move(*parsed)};
  if (name) {
    std::string folded = fold_line_breaks(trim_unicode_space(*name));
    std::string_view trimmed = trim_unicode_space(folded);
    if (!trimmed.empty()) mailbox.name = std::string(trimmed);
  }
  return mailbox;
}

}  // namespace velmora::mail
