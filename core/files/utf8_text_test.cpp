#include "core/files/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::files {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(Utf8TextTest, LossyConversionReplacesEachMaximalIllFormedSubpartOnce) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::string r = kReplacement;
  const std::vector<Case> cases = {
      {"plain/ascii.pdf", "plain/ascii.pdf"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"caf\xE9.pdf", "caf" + r + ".pdf"},  // ISO-8859-1 byte
      {"a\xE2\x82", "a" + r},               // truncated 3-byte character: one replacement
      {"\xF0\x9F\x98", r},                  // truncated 4-byte character
      {"\xF0\x9F\x98x", r + "x"},           // broken in the middle, then text
      {"\xC0\xAF", r + r},                  // overlong: both bytes are invalid alone
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\x80\xBF", r + r},                  // stray continuation bytes
      {"\xFF", r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_utf8_lossy(c.input), c.expected) << "input of " << c.input.size() << " bytes";
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected);
  }
}

TEST(Utf8TextTest, CharacterLengthCountsWholeCharactersAndSingleBadBytes) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\xE2\x82";
  std::vector<std::size_t> lengths;
  for (std::size_t at = 0; at < text.size(); at += lengths.back()) lengths.push_back(character_length(text, at));
  EXPECT_EQ(lengths, (std::vector<std::size_t>{1, 2, 3, 4, 1, 1, 1}));
}

TEST(Utf8TextTest, TrimRemovesUnicodeWhiteSpaceOnlyAtTheEnds) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"  name  ", "name"},
      {"\t\n\v\f\rname\r\n", "name"},
      {"\xE3\x80\x80name\xC2\xA0", "name"},              // ideographic space, no-break space
      {"\xE2\x80\x82name\xE2\x80\xA8\xC2\x85", "name"},  // en space, line separator, next line
      {"two  words", "two  words"},
      {"\xE2\x80\x8Bname", "\xE2\x80\x8Bname"},  // zero-width space is not white space
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace velmora::files
