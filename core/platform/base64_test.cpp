/*
 * Checks both encoders against known texts, the decoder against accepted and malformed texts, and
 * then a round trip through the standard form. The tables pair each input with its expected
 * result, and a missing value means that decoding must fail.
 */
#include "core/platform/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {
namespace {

TEST(Base64, EncodesTheStandardAndTheUrlSafeAlphabet) {
  struct Case {
    std::string bytes;
    std::string standard;
    std::string url_safe;
  };
  // RFC 4648's vectors, and bytes that use the two alphabets' last two letters.
  const std::vector<Case> cases = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
      {"\xfb\xff", "+/8=", "-_8"},
      {std::string("\0\0\0", 3), "AAAA", "AAAA"},
      {std::string(1, '\0'), "AA==", "AA"},
  };
  // The bytes "\xfb\xff\xbf" split into 62, 63, 62 and 63, the places where the two alphabets
  // differ. Failures are labelled with the encoded text because the bytes may not be printable.
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.standard) << c.standard;
    EXPECT_EQ(base64_url_encode(c.bytes), c.url_safe) << c.standard;
  }
}

TEST(Base64, DecodesStrictlyStandardBase64) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  // The refused texts cover empty input, wrong lengths, misplaced padding, URL-safe letters and
  // white space.
  const std::vector<Case> cases = {
      {"TWFu", "Man"},   {"TWE=", "Ma"},     {"TQ==", "M"},      {"+/+/", "\xfb\xff\xbf"},
      {"", std::nullopt}, {"TWF", std::nullopt}, {"TQ=A", std::nullopt}, {"T===", std::nullopt},
      {"TW-_", std::nullopt}, {"TWFu TWFu", std::nullopt}, {"=QQQ", std::nullopt}, {"TQ==TWFu", std::nullopt},
      {"TWFu\n", std::nullopt}, {"Zg", std::nullopt},
  };
  for (const auto& c : cases) {
    // Presence is compared first, and the bytes only when both sides have them, so a wrong outcome
    // is reported without reading an absent value.
    auto decoded = decode_base64(c.text);
    EXPECT_EQ(decoded.has_value(), c.bytes.has_value()) << c.text;
    if (decoded && c.bytes) {
      EXPECT_EQ(*decoded, *c.bytes) << c.text;
    }
    if (!decoded) {
      EXPECT_EQ(decoded.error(), "not valid Base64");
    }
  }
}

TEST(Base64, EveryByteComesBackThroughTheStandardForm) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // Starts at 1 because the decoder refuses empty text. A step of 37 leaves remainders 1, 2, 0 and
  // so on when divided by 3, so every padding length is tried.
  for (std::size_t length = 1; length <= bytes.size(); length += 37) {
    // Takes the end of the sequence, so even the one-byte part is a high byte, 0xFF.
    const std::string part = bytes.substr(bytes.size() - length);
    const auto back = decode_base64(base64_encode(part));
    ASSERT_TRUE(back) << length;
    EXPECT_EQ(*back, part) << length;
  }
}

}  // namespace
}  // namespace velmora::platform
