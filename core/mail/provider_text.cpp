/*
 * Text helpers that turn provider input into comparable or valid text: one lower-cases a trimmed
 * view, one tests for blankness, one replaces malformed UTF-8.
 */
#include "core/mail/provider_text.h"

#include <unicode/utf8.h>

#include <cstdint>

#include "core/mail/account_key.h"
#include "core/platform/unicode_lower.h"

namespace velmora::mail {

std::string unicode_trim_lower(std::string_view text) {
  const std::string_view trimmed = trim_unicode_space(text);
  if (auto lowered = platform::unicode_lower(trimmed)) return std::move(*lowered);
  // ICU could not map the text: at least the ASCII letters are folded.
  return ascii_lower(trimmed);
}

bool is_blank(std::string_view text) { return trim_unicode_space(text).empty(); }

// U8_NEXT advances i past one sequence and sets c negative when it is ill-formed. Valid sequences
// are copied byte for byte from start, so "a\xFFb" becomes a, U+FFFD, b.
std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(data, i, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.data() + start, static_cast<std::size_t>(i - start));
    }
  }
  return out;
}

}  // namespace velmora::mail
