/*
 * Validates, repairs, lower-cases, trims, cuts and splits UTF-8 text. One strict decoder,
 * sequence_length, defines a well-formed character for validation, repair, trimming and cutting,
 * so these agree on which bytes are ill-formed. Lower-casing and phrase search work byte by byte
 * on pure ASCII; other text is repaired first and then goes through the platform's Unicode
 * mapping. Nothing is kept between calls. Trimming and line splitting return views into the
 * caller's buffer, which must outlive them.
 */
#include "core/mailbox/unicode_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/platform/unicode_lower.h"

namespace velmora::mailbox {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the well-formed sequence at `i`, or 0 when it is ill-formed.
std::size_t sequence_length(std::string_view s, std::size_t i, char32_t* out = nullptr) {
  // The caller keeps `i` below s.size(). `out` is written only when the result is not 0.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    if (out) *out = b0;
    return 1;
  }
  std::size_t length;
  char32_t c;
  char32_t min;
  // C0 and C1 could only begin overlong forms, and F5 and above would exceed U+10FFFF. These bytes
  // and stray continuation bytes (80 to BF) reach the last branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is ill-formed; this test also keeps the loop below
  // inside the text.
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (b & 0x3F);
  }
  // `min` rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates such as ED A0 80
  // (U+D800) are rejected as well.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  if (out) *out = c;
  return length;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether any phrase (ASCII, lower case) starts anywhere in `text`, its ASCII letters compared
// without regard to case. Each position is looked at once: only the phrases that begin with its
// byte are compared there.
bool folded_contains_any(std::string_view text, std::span<const std::string_view> phrases) {
  // The masks below hold 32 bits, one per phrase, so a longer list is searched in parts: 40
  // phrases become 32 and 8.
  if (phrases.size() > 32) return folded_contains_any(text, phrases.first(32)) || folded_contains_any(text, phrases.subspan(32));
  std::array<std::uint32_t, 256> starting{};  // bit i: phrases[i] begins with this byte
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    // An empty phrase is found in any text, even an empty one. Returning here also protects the
    // read of the first byte below.
    if (phrases[i].empty()) return true;
    const auto first = static_cast<unsigned char>(phrases[i][0]);
    starting[first] |= std::uint32_t{1} << i;
    // Entering the phrase under both cases of its first letter lets the scan look up the text's
    // byte without folding it.
    if (first >= 'a' && first <= 'z') starting[first - 'a' + 'A'] |= std::uint32_t{1} << i;
  }
  const std::size_t size = text.size();
  for (std::size_t at = 0; at < size; ++at) {
    std::uint32_t candidates = starting[static_cast<unsigned char>(text[at])];
    while (candidates != 0) {
      const int index = std::countr_zero(candidates);
      // Clears the lowest set bit: 0110 yields index 1 and leaves 0100 for the next round.
      candidates &= candidates - 1;
      const std::string_view phrase = phrases[static_cast<std::size_t>(index)];
      // Keeps text[at + k] in range; the subtraction cannot wrap because `at` is below `size`.
      if (phrase.size() > size - at) continue;
      // The table has already matched the first byte.
      std::size_t k = 1;
      while (k < phrase.size() && ascii_lower(text[at + k]) == phrase[k]) ++k;
      if (k == phrase.size()) return true;
    }
  }
  return false;
}

}  // namespace

bool is_ascii(std::string_view bytes) {
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    // The mask picks the top bit of each of the eight bytes, so byte order does not matter.
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  return true;
}

bool lowered_contains_any(std::string_view text, std::span<const std::string_view> phrases) {
  // Lower-casing maps ASCII letters to ASCII and leaves every other ASCII byte alone, so an ASCII
  // text needs no lower-cased copy.
  if (is_ascii(text)) return folded_contains_any(text, phrases);
  // The copy is needed because a non-ASCII character can lower to an ASCII one: the Kelvin sign
  // U+212A becomes "k".
  const std::string lowered = lower_case(text);
  return folded_contains_any(lowered, phrases);
}

std::string_view trim_white_space(std::string_view text) {
  // Leading: decode forwards.
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    const std::size_t length = sequence_length(text, begin, &c);
    // An ill-formed byte counts as text and stops the trimming, here and at the other end.
    if (length == 0 || !is_white_space(c)) break;
    begin += length;
  }
  // Trailing: step back to the start of each sequence.
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over at most three continuation bytes, never past `begin`. For a trailing U+3000
    // (E3 80 80) `start` ends at end - 3.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    char32_t c = 0;
    const std::size_t length = sequence_length(text, start, &c);
    // The sequence must reach exactly to `end`. For 20 80 the space decodes with length 1, but two
    // bytes remain, so the stray 80 stays.
    if (length != end - start || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string lower_case(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
  }
  const std::string valid = make_valid_utf8(text);
  auto lowered = platform::unicode_lower(valid);
  // When the platform mapping fails, the repaired text is returned with its case unchanged.
  return lowered ? std::move(*lowered) : valid;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // Runs of ASCII, eight bytes at a time.
    if (i + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      // A set top bit sends this position to the decoder, which advances by one character before
      // the eight-byte test is tried again.
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const std::size_t length = sequence_length(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string make_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = sequence_length(bytes, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Advancing by a single byte gives one replacement per bad byte: a truncated E2 82 becomes
      // two U+FFFD.
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string decode_windows_1252(std::string_view bytes) {
  // Indexed by byte minus 0x80, for 80 to 9F only; from A0 on, the byte value is the code point.
  static constexpr char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      out.push_back(ch);
    else if (b < 0xA0)
      append_utf8(out, high[b - 0x80]);
    else
      append_utf8(out, b);
  }
  return out;
}

std::string cut_code_points(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    // Tested only while text remains, so a text of exactly `limit` characters is returned whole.
    // "abcd" with limit 3 gives "abc…", and limit 0 gives just the ellipsis for any text that is
    // not empty.
    if (count == limit) return std::string(text.substr(0, i)) + "\xE2\x80\xA6";
    const std::size_t length = sequence_length(text, i);
    // An ill-formed byte counts as one character and is copied as it is.
    i += length == 0 ? 1 : length;
    ++count;
  }
  return std::string(text);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // With `<=`, a final line feed yields a last empty line and an empty text yields one empty line:
  // "a\r\nb\n" gives "a", "b" and "".
  while (start <= text.size()) {
    const std::size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

}  // namespace velmora::mailbox
