#include "core/mail/account_key.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/platform/unicode_lower.h"

namespace velmora::mail {

namespace {

constexpr std::size_t kMaxKeyBytes = 320;

// The code point starting at `i`, or -1 for an invalid sequence; advances `i`.
UChar32 next_code_point(std::string_view text, std::size_t& i) {
  UChar32 c = 0;
  std::int32_t offset = static_cast<std::int32_t>(i);
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, static_cast<std::int32_t>(text.size()), c);
  i = static_cast<std::size_t>(offset);
  return c;
}

// Start offset of the code point that ends at `end`, with that code point.
UChar32 previous_code_point(std::string_view text, std::size_t& end) {
  UChar32 c = 0;
  std::int32_t offset = static_cast<std::int32_t>(end);
  U8_PREV(reinterpret_cast<const std::uint8_t*>(text.data()), 0, offset, c);
  end = static_cast<std::size_t>(offset);
  return c;
}

bool is_white_space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(next_code_point(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end;
    if (!is_white_space(previous_code_point(text, start))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string_view trim_ascii_space(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::expected<std::string, std::string> normalize_account_key(std::string_view key) {
  std::string_view trimmed = trim_unicode_space(key);
  std::string lowered;
  if (auto mapped = platform::unicode_lower(trimmed)) {
    lowered = std::move(*mapped);
  } else {
    // Text that ICU cannot map (invalid UTF-8 never reaches here through the JSON reader) keeps
    // at least its ASCII letters folded.
    lowered = ascii_lower(trimmed);
  }
  if (lowered.empty()) return std::unexpected(std::string("Credential account key is required."));
  if (lowered.size() > kMaxKeyBytes) return std::unexpected(std::string("Credential account key is too long."));
  return lowered;
}

std::string transport_cache_key(std::string_view key) { return ascii_lower(trim_unicode_space(key)); }

}  // namespace velmora::mail
