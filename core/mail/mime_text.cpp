/*
 * Encodes text for the headers, parameters and bodies of a MIME message while keeping lines within
 * their length limits. Header functions prefer the plain or quoted form and fall back to an
 * encoded one when the text has other characters, contains "=?" or does not fit. They take the
 * length of the header name, because the first line is already partly used by the name, colon and
 * blank. Body text should pass through the line-end normalization with CRLF first, since the 8-bit
 * check and the quoted-printable encoder recognize only CRLF as a line break.
 */
#include "core/mail/mime_text.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/platform/base64.h"

namespace velmora::mail {

namespace {

constexpr std::size_t kLineLength = 78;      // the recommended limit of RFC 5322
constexpr std::size_t kEncodedWordLength = 75;
constexpr std::size_t kQuotedPrintableLength = 76;
constexpr std::size_t kMaxLineBytes = 998;

// CR and LF fail this test, so text that passes cannot bring a line break of its own into a
// header.
bool printable_ascii(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u >= 0x7f) return false;
  }
  return true;
}

std::size_t last_line_length(std::string_view text) {
  const auto end = text.rfind("\r\n");
  return end == std::string_view::npos ? text.size() : text.size() - end - 2;
}

// The text folded before blanks that are followed by something else, so that every line stays
// within the limit; none when a stretch without such a blank is too long for a line.
std::optional<std::string> fold_at_blanks(std::string_view text, std::size_t used) {
  std::string out;
  std::size_t start = 0;
  std::size_t room = used < kLineLength ? kLineLength - used : 0;
  while (text.size() - start > room) {
    std::size_t fold = std::string_view::npos;
    // The search runs backwards to fill the line as far as possible. It stops above `start`,
    // because a continuation line begins with the blank of the previous fold and choosing that one
    // again would make no progress. Requiring a visible character after the blank keeps
    // continuation lines from being blank throughout.
    for (std::size_t k = std::min(start + room, text.size() - 1); k > start; --k) {
      if (text[k] == ' ' && k + 1 < text.size() && text[k + 1] != ' ' && text[k + 1] != '\t') {
        fold = k;
        break;
      }
    }
    if (fold == std::string_view::npos) return std::nullopt;
    out.append(text.substr(start, fold - start));
    out += "\r\n";
    start = fold;  // the continuation line begins with the blank
    room = kLineLength;
  }
  out.append(text.substr(start));
  return out;
}

// RFC 2047 encoded words (UTF-8, Base64) of complete UTF-8 characters, the first fitting after
// `used` characters of its line, the others on continuation lines.
std::string encoded_words(std::string_view text, std::size_t used) {
  std::string out;
  std::size_t room = used < kLineLength ? kLineLength - used : 0;
  std::size_t i = 0;
  do {
    const std::size_t word_room = std::clamp<std::size_t>(room, 16, kEncodedWordLength);
    // The markers around the Base64 take 12 characters, and each 4 Base64 characters carry 3
    // bytes. After "Subject: " there are 69 characters left, so 57 remain for Base64, which gives
    // 14 groups or 42 bytes. The lower clamp of 16 leaves room for one group even when the line is
    // already full.
    const std::size_t max_bytes = (word_room - 12) / 4 * 3;
    std::size_t end = std::min(i + max_bytes, text.size());
    while (end < text.size() && end > i + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    if (i > 0) out += "\r\n ";
    out += "=?UTF-8?B?" + platform::base64_encode(text.substr(i, end - i)) + "?=";
    i = end;
    room = kLineLength - 1;
  } while (i < text.size());
  return out;
}

// Adds backslashes before quotes and backslashes but does not fold or check characters, so callers
// use the result only for printable text that fits on the line.
std::string quoted_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool is_attribute_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // The percent sign, apostrophe and asterisk are absent because they are part of the extended
  // parameter syntax and must be escaped inside a value.
  return std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string normalize_line_ends(std::string_view text, std::string_view line_end) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += line_end;
      // A CRLF pair counts as one line end, so "a\r\nb\rc\nd" yields three.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += line_end;
    } else {
      out += c;
    }
  }
  return out;
}

// Tells whether the text can go out without a transfer encoding that rewrites it: no NUL, no CR or
// LF outside a pair, and at most 998 bytes per line, the CRLF not counted.
bool fits_8bit(std::string_view crlf_text) {
  std::size_t line = 0;
  for (std::size_t i = 0; i < crlf_text.size(); ++i) {
    const char c = crlf_text[i];
    if (c == '\0') return false;
    if (c == '\r') {
      if (i + 1 >= crlf_text.size() || crlf_text[i + 1] != '\n') return false;
      ++i;
      line = 0;
      continue;
    }
    if (c == '\n') return false;
    if (++line > kMaxLineBytes) return false;
  }
  return true;
}

std::string quoted_printable(std::string_view crlf_text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t column = 0;
  auto emit = [&](std::string_view piece) {
    // One column stays free for the "=" of a soft break, so a line holds 75 characters plus that
    // sign. An escape arrives as one piece and is never split: at column 73 its three characters
    // would reach 76, so it moves to the next line.
    if (column + piece.size() > kQuotedPrintableLength - 1) {
      out += "=\r\n";
      column = 0;
    }
    out += piece;
    column += piece.size();
  };
  const std::size_t n = crlf_text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = crlf_text[i];
    if (c == '\r' && i + 1 < n && crlf_text[i + 1] == '\n') {
      out += "\r\n";
      column = 0;
      ++i;
      continue;
    }
    const auto u = static_cast<unsigned char>(c);
    // A blank or tab at the end of a line is escaped, as "=20" or "=09", because mail transport
    // may strip trailing white space. The end of the text counts as a line end too.
    const bool at_line_end = i + 1 == n || (crlf_text[i + 1] == '\r' && i + 2 < n && crlf_text[i + 2] == '\n');
    if ((u >= 33 && u <= 126 && c != '=') || ((c == ' ' || c == '\t') && !at_line_end)) {
      emit(std::string_view(&c, 1));
    } else {
      const char escaped[3] = {'=', kHex[u >> 4], kHex[u & 15]};
      emit(std::string_view(escaped, 3));
    }
  }
  return out;
}

std::string header_text(std::string_view text, std::size_t name_length) {
  const std::size_t used = name_length + 2;
  // Printable ASCII goes as it is unless it could be read as an encoded word.
  if (printable_ascii(text) && text.find("=?") == std::string_view::npos) {
    if (auto folded = fold_at_blanks(text, used)) return *folded;
  }
  if (text.empty()) return {};
  return encoded_words(text, used);
}

std::string display_name_phrase(std::string_view name, std::size_t name_length) {
  const std::size_t used = name_length + 2;
  if (printable_ascii(name) && name.find("=?") == std::string_view::npos) {
    std::string quoted = quoted_string(name);
    // A quoted name is not folded, so it must fit beside the header name. For "From", 6 characters
    // are used and the quoted form may have up to 72; a longer name becomes encoded words, which
    // can fold.
    if (used + quoted.size() <= kLineLength) return quoted;
  }
  return encoded_words(name, used);
}

std::string mailbox_value(std::string_view phrase, std::string_view address, std::size_t name_length) {
  if (phrase.empty()) return std::string(address);
  // An unfolded phrase shares its line with the header name, while after a fold only its last line
  // counts. With "From" and a phrase of 40, the line is at 46: an angle part of 31 still fits with
  // its blank at 78, and one of 32 moves to the next line.
  const std::size_t line = phrase.find("\r\n") == std::string_view::npos ? name_length + 2 + phrase.size()
                                                                          : last_line_length(phrase);
  const std::string angle = "<" + std::string(address) + ">";
  return std::string(phrase) + (line + 1 + angle.size() > kLineLength ? "\r\n " : " ") + angle;
}

std::string mime_parameter(std::string_view name, std::string_view value) {
  const std::string quoted = quoted_string(value);
  // Each parameter starts a continuation line of its own: ";" CR LF " " name "=" value.
  if (printable_ascii(value) && value.find("=?") == std::string_view::npos &&
      1 + name.size() + 1 + quoted.size() <= kLineLength)
    return ";\r\n " + std::string(name) + "=" + quoted;
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Only the first section carries the charset prefix, whose 7 characters count towards the limit
  // of 60. An "é" takes 6 characters as "%C3%A9", so the first section holds eight of them (55)
  // and the ninth opens a new section.
  std::vector<std::string> sections(1, "UTF-8''");
  constexpr std::size_t kSectionLength = 60;
  // Sections hold whole UTF-8 characters: readers decode each section on its own.
  for (std::size_t i = 0; i < value.size();) {
    std::string piece;
    do {
      const auto u = static_cast<unsigned char>(value[i]);
      piece += is_attribute_char(u) ? std::string(1, value[i]) : std::string{'%', kHex[u >> 4], kHex[u & 15]};
      ++i;
    } while (i < value.size() && (static_cast<unsigned char>(value[i]) & 0xC0) == 0x80);
    if (sections.back().size() + piece.size() > kSectionLength) sections.emplace_back();
    sections.back() += piece;
  }
  // A single section needs no number: the name "filename" with the value "é.txt" gives
  // "filename*=UTF-8''%C3%A9.txt". Several are numbered from zero, as "filename*0*=" and
  // "filename*1*=", so that a reader can join them in order.
  if (sections.size() == 1) return ";\r\n " + std::string(name) + "*=" + sections.front();
  std::string out;
  for (std::size_t i = 0; i < sections.size(); ++i)
    out += ";\r\n " + std::string(name) + "*" + std::to_string(i) + "*=" + sections[i];
  return out;
}

}  // namespace velmora::mail
