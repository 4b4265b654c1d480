/*
 * Walks byte strings as UTF-8 to validate, repair, measure and trim them. All the public functions
 * rely on one reader that reports how many bytes belong together at a position and whether they
 * form a valid character. They differ in how they step over ill-formed input: repair skips the
 * whole broken prefix, while measuring and trimming advance by one byte.
 */
#include "core/files/utf8_text.h"

#include <array>
#include <cstdint>

namespace velmora::files {
namespace {

bool in_range(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

struct Sequence {
  std::size_t length;  // bytes that belong to the character, or to its ill-formed prefix
  bool valid;
};

// Reads one character at `at`. An ill-formed sequence gives its maximal subpart: the lead byte and
// the continuation bytes that could still have been part of a valid character (at least one byte).
Sequence read_sequence(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return {1, true};

  std::size_t needed = 0;
  unsigned char second_low = 0x80, second_high = 0xBF;
  // C0 and C1 are left out because they could only encode ASCII in two bytes, which UTF-8 forbids.
  if (in_range(lead, 0xC2, 0xDF)) {
    needed = 1;
  } else if (lead == 0xE0) {
    // A second byte below A0 would encode a value that fits in two bytes; F0 has the same kind of
    // limit at 90.
    needed = 2, second_low = 0xA0;
  } else if (in_range(lead, 0xE1, 0xEC) || in_range(lead, 0xEE, 0xEF)) {
    needed = 2;
  } else if (lead == 0xED) {
    needed = 2, second_high = 0x9F;  // no surrogates
  } else if (lead == 0xF0) {
    needed = 3, second_low = 0x90;
  } else if (in_range(lead, 0xF1, 0xF3)) {
    needed = 3;
  } else if (lead == 0xF4) {
    needed = 3, second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    // A continuation byte without a lead, C0, C1, or F5 and above.
    return {1, false};
  }

  std::size_t length = 1;
  for (std::size_t i = 0; i < needed; ++i) {
    if (at + length >= bytes.size()) return {length, false};
    const auto byte = static_cast<unsigned char>(bytes[at + length]);
    const bool ok = (i == 0) ? in_range(byte, second_low, second_high) : in_range(byte, 0x80, 0xBF);
    // The offending byte is not counted, so it is read again as the start of the next character.
    if (!ok) return {length, false};
    ++length;
  }
  return {length, true};
}

std::uint32_t decode_valid(std::string_view bytes, std::size_t at, std::size_t length) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (length == 1) return lead;
  // Keeps the payload bits of the lead byte: the mask is 1F, 0F or 07 for lengths 2, 3 and 4. For
  // E3 80 80 this gives 3, and two shifts by 6 make it 3000. The sequence must already have been
  // found valid.
  std::uint32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(bytes[at + i]) & 0x3F);
  return value;
}

bool is_white_space(std::uint32_t c) {
  static constexpr std::array<std::uint32_t, 9> kSingles = {0x20,   0x85,   0xA0,   0x1680, 0x2028,
                                                            0x2029, 0x202F, 0x205F, 0x3000};
  if (c >= 0x09 && c <= 0x0D) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  for (auto single : kSingles)
    if (c == single) return true;
  return false;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const auto sequence = read_sequence(bytes, at);
    if (!sequence.valid) return false;
    at += sequence.length;
  }
  return true;
}

// Each broken prefix becomes one replacement character: E3 80 followed by "A" gives one
// replacement and then "A".
std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto sequence = read_sequence(bytes, at);
    if (sequence.valid)
      out.append(bytes.substr(at, sequence.length));
    else
      out += "\xEF\xBF\xBD";
    at += sequence.length;
  }
  return out;
}

// `at` must be below bytes.size(), as the lead byte is read unchecked. An ill-formed sequence
// counts byte by byte, so the same E3 80 is two steps here.
std::size_t character_length(std::string_view bytes, std::size_t at) {
  const auto sequence = read_sequence(bytes, at);
  return sequence.valid ? sequence.length : 1;
}

// The result is a view into `text` and must not outlive its storage.
std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto sequence = read_sequence(text, begin);
    if (!sequence.valid || !is_white_space(decode_valid(text, begin, sequence.length))) break;
    begin += sequence.length;
  }
  std::size_t end = begin;  // one past the last character that is not white space
  // Scans forward, so characters are always read from their lead byte. For "a b  " `end` goes to
  // 1, stays there over the space, moves to 3 at "b" and remains. Text of white space alone leaves
  // `end` equal to `begin`, hence empty.
  for (std::size_t at = begin; at < text.size();) {
    const auto sequence = read_sequence(text, at);
    const std::size_t length = sequence.valid ? sequence.length : 1;
    if (!sequence.valid || !is_white_space(decode_valid(text, at, length))) end = at + length;
    at += length;
  }
  return text.substr(begin, end - begin);
}

}  // namespace velmora::files
