#include "core/platform/url_scheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::platform {

namespace {

struct Case {
  std::string url;
  std::string scheme;  // empty: none
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"https://example.com/", "https"},
      {"HTTP://Example.com", "http"},
      {"mailto:ann@example.com", "mailto"},
      {"tel:+4912345", "tel"},
      {"Web+App-1.x:thing", "web+app-1.x"},
      {"x:", "x"},
      {"C:\\folder\\file", "c"},
      {"", ""},
      {":no-scheme", ""},
      {"no colon at all", ""},
      {"1http://example.com", ""},
      {"+x:y", ""},
      {"ht tp://example.com", ""},
      {"ht_tp://example.com", ""},
      {"/relative:path", ""},
      // Only ASCII letters and digits make a scheme: std::isalpha would take 0xE9 in a Latin-1 locale.
      {"\xC3\xA9:x", ""},
      {"a\xC3\xA9:x", ""},
      {"\xE9t:x", ""},
      {"a\xE9:x", ""},
  };
  return all;
}

TEST(UrlScheme, TheSchemeByTheUrlGrammarLowerCased) {
  for (const auto& c : cases()) EXPECT_EQ(url_scheme(c.url), c.scheme) << c.url;
}

}  // namespace
}  // namespace velmora::platform
