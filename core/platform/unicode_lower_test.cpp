#include "core/platform/unicode_lower.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mail/account_key.h"
#include "core/mail/provider_text.h"
#include "core/mailbox/unicode_text.h"

namespace velmora::platform {
namespace {

struct Case {
  std::string text;
  std::string lower;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"Ann@Example.COM", "ann@example.com"},
      {"\xC3\x80\xC3\x89\xC3\x96", "\xC3\xA0\xC3\xA9\xC3\xB6"},                  // ÀÉÖ
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                                 // İ: i and a combining dot
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},                // ΣΑΣ: final sigma at the end
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},  // Привет
      {"\xE2\x84\xAA", "k"},                                                    // Kelvin sign
      {"\xC3\x9F", "\xC3\x9F"},                                                 // ß stays
      {"\xF0\x9F\x98\x80 Smile", "\xF0\x9F\x98\x80 smile"},
      {"", ""},
  };
  return all;
}

TEST(UnicodeLower, TheFullUnicodeMapping) {
  for (const auto& c : cases()) {
    const auto lowered = unicode_lower(c.text);
    ASSERT_TRUE(lowered) << c.text;
    EXPECT_EQ(*lowered, c.lower) << c.text;
  }
}

// The three users lower-case valid text alike; they differ only in what they do besides (the
// mailbox scans repair invalid UTF-8 first, the account key and the provider sends trim first).
TEST(UnicodeLower, TheMailboxScansTheAccountKeyAndTheProviderSendsAgree) {
  for (const auto& c : cases()) {
    EXPECT_EQ(mailbox::lower_case(c.text), c.lower) << c.text;
    EXPECT_EQ(mail::unicode_trim_lower(" " + c.text + "\xE2\x80\x83"), c.lower) << c.text;
    if (!c.lower.empty()) {
      const auto key = mail::normalize_account_key("\t" + c.text + " ");
      ASSERT_TRUE(key) << c.text;
      EXPECT_EQ(*key, c.lower) << c.text;
    }
  }
  EXPECT_EQ(mailbox::lower_case("A\xFF" "B"), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace velmora::platform
