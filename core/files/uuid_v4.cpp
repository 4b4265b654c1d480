/*
 * Draws 16 random bytes, overwrites the version and variant bits and prints the result as hex, or
 * returns OpenSSL's error text.
 */
#include "core/files/uuid_v4.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <array>

namespace velmora::files {

std::expected<std::string, std::string> new_uuid_v4() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    std::array<char, 256> reason{};
    ERR_error_string_n(ERR_get_error(), reason.data(), reason.size());
    return std::unexpected("Could not generate a random attachment id: " + std::string(reason.data()));
  }
  // Fixing bits after the draw leaves 122 random ones: 0xFF becomes 0x4F here and 0xBF below.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant

  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before these bytes give the 8-4-4-4-12 grouping.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace velmora::files
