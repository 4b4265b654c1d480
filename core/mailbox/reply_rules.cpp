#include "core/mailbox/reply_rules.h"

#include <array>

#include "core/mailbox/mail_pattern.h"
#include "core/mailbox/unicode_text.h"

namespace velmora::mailbox {

namespace {

constexpr std::array<std::string_view, 6> auto_reply_phrases = {
    "out of office", "automatic reply", "auto-reply", "autoreply", "away from the office", "vacation response"};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

void erase_all(std::string& text, std::string_view part) {
  if (part.empty()) return;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

std::string_view trim_commas(std::string_view text) {
  while (!text.empty() && text.front() == ',') text.remove_prefix(1);
  while (!text.empty() && text.back() == ',') text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> extract_email_address(std::string_view value) {
  const MailPattern* pattern = email_address_pattern();
  if (!pattern) return std::nullopt;
  const auto match = pattern->find(value);
  if (!match) return std::nullopt;
  return lower_case(trim_white_space(match->whole));
}

std::string extract_sender_name(std::string_view from, std::string_view address) {
  std::string name(from);
  erase_all(name, address);
  std::erase_if(name, [](char c) { return c == '<' || c == '>' || c == '"'; });
  const std::string_view trimmed = trim_white_space(trim_commas(trim_white_space(name)));
  if (trimmed.empty()) return std::string(address);
  return std::string(trimmed);
}

bool is_auto_reply(const AutoReplyHeaders& headers, std::string_view subject, std::string_view text) {
  if (contains(lower_case(headers.auto_submitted), "auto-")) return true;
  const std::string precedence = lower_case(headers.precedence);
  if (contains(precedence, "auto_reply") || contains(precedence, "bulk") || contains(precedence, "junk")) return true;
  if (!headers.x_auto_response_suppress.empty()) return true;
  // No phrase holds a line feed, so none reaches across the one that joins Subject and text.
  return lowered_contains_any(subject, auto_reply_phrases) || lowered_contains_any(text, auto_reply_phrases);
}

std::string create_reply_preview(std::string_view text) {
  constexpr std::size_t limit = 300;
  // A code point takes at most 4 bytes: once the joined lines hold more than 4 bytes per code
  // point of the limit, the preview is cut within them, so the lines after are not read.
  std::string joined;
  std::size_t start = 0;
  while (start <= text.size() && joined.size() <= 4 * limit) {
    const std::size_t lf = text.find('\n', start);
    const std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    start = lf == std::string_view::npos ? text.size() + 1 : lf + 1;
    const std::string_view trimmed = trim_white_space(line);  // a CR before the LF goes with the blanks
    if (trimmed.empty() || trimmed.front() == '>' || trimmed.starts_with("On ")) continue;
    if (!joined.empty()) joined.push_back(' ');
    joined.append(trimmed);
  }
  return cut_code_points(joined, limit);
}

}  // namespace velmora::mailbox
