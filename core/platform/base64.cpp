/*
 * Converts bytes to Base64 text and back, three bytes to four characters of six bits each. Both
 * encoders share one routine and differ only in alphabet and padding. The decoder reads the
 * standard form alone, so text with "-" or "_", or without its padding, is refused.
 */
#include "core/platform/base64.h"

namespace velmora::platform {

namespace {

// The alphabet must hold 64 characters, because each index is masked to 0..63.
std::string base64_with(std::string_view bytes, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // The step through unsigned char stops bytes from 0x80 up being sign-extended, which would spill
  // ones over the neighbouring bytes of v.
  auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
    const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // A single byte fills two characters, its last four bits being zeros: "f" gives 25 and 32, "Zg".
  if (rest == 1) {
    const unsigned v = byte(i) << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

// Returns -1 for a character outside the alphabet; "=" is one of these, so padding in a wrong
// place fails here.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  return base64_with(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", true);
}

std::string base64_url_encode(std::string_view bytes) {
  return base64_with(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", false);
}

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::unexpected(std::string("not valid Base64"));
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int values[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only in the last two places of the last group, so "T===" and "TQ==TWFu" are
      // refused.
      if (c == '=' && last && k >= 2) {
        values[k] = 0;
        ++padding;
        continue;
      }
      // Nothing may follow padding within the group, as in "TQ=A".
      if (padding > 0) return std::unexpected(std::string("not valid Base64"));
      values[k] = base64_value(c);
      if (values[k] < 0) return std::unexpected(std::string("not valid Base64"));
    }
    const unsigned triple = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
    out += static_cast<char>((triple >> 16) & 0xFF);
    // Each "=" drops one byte from the end: "TWE=" gives two bytes, "TQ==" one.
    if (padding < 2) out += static_cast<char>((triple >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(triple & 0xFF);
  }
  return out;
}

}  // namespace velmora::platform
