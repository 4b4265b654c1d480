#include "core/mail/account_key.h"

#include <gtest/gtest.h>

namespace velmora::mail {
namespace {

TEST(smtpAccountKey, NormalisesWithFullUnicodeLowerCasing) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"  Sender@Example.COM\t\n", "sender@example.com"},
      {"\u00a0\u2003Ann@Example.com\u3000", "ann@example.com"},  // Unicode white space at both ends
      {"\u00c9LODIE@EXAMPLE.FR", "\u00e9lodie@example.fr"},        // non-ASCII capital letter
      {"\u0130stanbul@example.com", "i\u0307stanbul@example.com"},  // full mapping: one letter grows to two
      {"a b@example.com", "a b@example.com"},                      // inner space stays
  };
  for (const auto& c : cases) {
    auto key = normalize_account_key(c.input);
    ASSERT_TRUE(key.has_value()) << c.input << ": " << key.error();
    EXPECT_EQ(*key, c.expected) << c.input;
  }
}

TEST(smtpAccountKey, RefusesEmptyAndOverlongKeys) {
  EXPECT_EQ(normalize_account_key("").error(), "Credential account key is required.");
  EXPECT_EQ(normalize_account_key(" \t\u00a0 ").error(), "Credential account key is required.");

  EXPECT_TRUE(normalize_account_key(std::string(320, 'a')).has_value());
  EXPECT_TRUE(normalize_account_key("  " + std::string(320, 'A') + "  ").has_value());  // trimmed first
  EXPECT_EQ(normalize_account_key(std::string(321, 'a')).error(), "Credential account key is too long.");

  // 160 capital dotted I are 320 bytes; lower-cased each becomes "i" plus a combining dot (3 bytes).
  std::string grows;
  for (int i = 0; i < 107; ++i) grows += "\u0130";
  ASSERT_LE(grows.size(), 320u);
  EXPECT_EQ(normalize_account_key(grows).error(), "Credential account key is too long.");
}

TEST(smtpAccountKey, TransportCacheKeyFoldsOnlyAsciiLettersAndHasNoLimit) {
  EXPECT_EQ(transport_cache_key("  Sender@Example.COM "), "sender@example.com");
  EXPECT_EQ(transport_cache_key("\u00c9LODIE@EXAMPLE.FR"), "\u00c9lodie@example.fr");
  EXPECT_EQ(transport_cache_key(std::string(400, 'B')), std::string(400, 'b'));
  EXPECT_EQ(transport_cache_key("\u2003x@y\u2003"), "x@y");
}

}  // namespace
}  // namespace velmora::mail
