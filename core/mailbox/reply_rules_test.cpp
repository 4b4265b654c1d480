/*
 * Runs the reply rules and the Unicode text helpers on literal inputs, with no session or mailbox,
 * and compares what they return. Most tests loop over a table and print the input or the case's
 * name on failure, so one wrong row does not stop the rows after it. Two tests instead compute the
 * expectation by a slower, plainer route and demand the same result from the function that stops
 * early or searches directly. No state passes between tests, so their order is free.
 */
#include "core/mailbox/reply_rules.h"

#include <gtest/gtest.h>

#include "core/mailbox/unicode_text.h"

namespace velmora::mailbox {
namespace {

TEST(ExtractEmailAddress, FindsTheFirstAddressInLowerCase) {
  struct Case {
    const char* value;
    // An absent address is nullopt, not an empty string: read_reply_event drops the message on
    // nullopt.
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"\"Jane Doe\" <Jane.Doe@Example.COM>", "jane.doe@example.com"},
      {"first@example.org, second@example.org", "first@example.org"},
      {"bare+tag@sub.example.co.uk", "bare+tag@sub.example.co.uk"},
      {"Ren\xC3\xA9 <rene@example.fr>", "rene@example.fr"},
      {"no address here", std::nullopt},
      {"user@localhost", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_email_address(c.value), c.expected) << c.value;
}

TEST(ExtractSenderName, RemovesTheAddressBracketsAndQuotes) {
  struct Case {
    const char* from;
    // Stands for what extract_email_address returned, hence lower case: the erasing compares bytes
    // exactly.
    const char* address;
    const char* expected;
  };
  const Case cases[] = {
      {"\"Jane Doe\" <jane@example.org>", "jane@example.org", "Jane Doe"},
      {"jane@example.org", "jane@example.org", "jane@example.org"},
      {"<jane@example.org>", "jane@example.org", "jane@example.org"},
      {"\"Doe, Jane\" <jane@example.org>", "jane@example.org", "Doe, Jane"},
      {"  ,Jane, <jane@example.org>", "jane@example.org", "Jane"},
      {"\"\" <jane@example.org>", "jane@example.org", "jane@example.org"},
      // The address is removed only where it is written in lower case.
      {"\"Doe, John\" <John.Doe@Example.COM>", "john.doe@example.com", "Doe, John John.Doe@Example.COM"},
      {"Ren\xC3\xA9 Dupont <rene@example.fr>", "rene@example.fr", "Ren\xC3\xA9 Dupont"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_sender_name(c.from, c.address), c.expected) << c.from;
}

TEST(IsAutoReply, HeadersAndPhrases) {
  struct Case {
    const char* name;
    AutoReplyHeaders headers;
    const char* subject;
    const char* text;
    bool expected;
  };
  // Each row expected true carries a single sign of automatic mail, so no other sign can hide a
  // rule that stopped working. An empty {} leaves all three headers empty, which counts as
  // missing.
  const Case cases[] = {
      {"auto-replied", {"auto-replied", "", ""}, "Re: offer", "Thanks", true},
      {"auto-generated, any case", {"Auto-Generated", "", ""}, "", "", true},
      {"auto-submitted no", {"no", "", ""}, "Re: offer", "Thanks", false},
      {"precedence bulk", {"", "bulk", ""}, "", "", true},
      {"precedence junk", {"", "JUNK", ""}, "", "", true},
      {"precedence auto_reply", {"", "auto_reply", ""}, "", "", true},
      {"precedence list", {"", "list", ""}, "", "", false},
      {"suppress header", {"", "", "All"}, "", "", true},
      {"out of office in subject", {}, "Out of Office: back Monday", "", true},
      {"automatic reply", {}, "Automatic reply: offer", "", true},
      {"autoreply in text", {}, "", "This is an AutoReply.", true},
      {"auto-reply in text", {}, "", "auto-reply", true},
      {"away", {}, "", "I am away from the office", true},
      {"vacation", {}, "Vacation response", "", true},
      {"a person", {}, "Re: offer", "Sounds good.", false},
      {"phrase split by the join", {}, "out of", "office", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_auto_reply(c.headers, c.subject, c.text), c.expected) << c.name;
}

TEST(CreateReplyPreview, KeepsTheWritersOwnLines) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Lines are trimmed before they are judged: the indented quote is dropped, and a line holding
  // just "On" is kept, since "On " needs the blank after it.
  const Case cases[] = {
      {"Thanks!\r\n\r\nBest,\r\nAnna\r\n", "Thanks! Best, Anna"},
      {"  Yes.  \n> quoted\n  > indented quote\nOn Mon, Bob wrote:\nOnly this", "Yes. Only this"},
      {"> only quoted\nOn Tue, someone wrote:\n", ""},
      {"on lower case is kept\nOnce more\nOn\nOn: colon", "on lower case is kept Once more On On: colon"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(create_reply_preview(c.text), c.expected) << c.text;
}

TEST(CreateReplyPreview, CutsAt300CodePoints) {
  const std::string exact(300, 'x');
  EXPECT_EQ(create_reply_preview(exact), exact);
  std::string long_text;
  // 400 letters of 2 bytes make 800 bytes, below the 1200 at which the preview stops reading
  // lines, so the cut alone decides here. It must count code points: 300 bytes would hold only 150
  // letters.
  for (int i = 0; i < 400; ++i) long_text += "\xD0\x96";  // Ж
  const std::string cut = create_reply_preview(long_text);
  std::string expected;
  for (int i = 0; i < 300; ++i) expected += "\xD0\x96";
  EXPECT_EQ(cut, expected + "\xE2\x80\xA6");
}

TEST(CreateReplyPreview, LongTextsGiveWhatJoiningEveryLineGives) {
  // Every line kept, joined, then cut: the preview of a long text must not differ from it.
  const auto joined_and_cut = [](std::string_view text) {
    std::string joined;
    for (std::string_view line : split_lines(text)) {
      const std::string_view trimmed = trim_white_space(line);
      if (trimmed.empty() || trimmed.front() == '>' || trimmed.starts_with("On ")) continue;
      if (!joined.empty()) joined.push_back(' ');
      joined.append(trimmed);
    }
    return cut_code_points(joined, 300);
  };
  const std::string pieces[] = {"a", "\xD0\x96", "\xF0\x9D\x84\x9E", "\xE2\x82\xAC"};  // 1 to 4 bytes each
  for (const std::string& piece : pieces) {
    // The sizes surround the limit. One piece per line gives 40 pieces and 39 spaces, 79 code
    // points, uncut; seven give 280 + 39 = 319, cut across many lines. With 300 pieces of 4 bytes
    // the first line is exactly 1200 bytes, and reading must go on, or the "…" owed to the later
    // lines would be lost.
    for (int per_line : {1, 7, 299, 300, 301, 1300}) {
      std::string text;
      for (int line = 0; line < 40; ++line) {
        if (line % 3 == 1) text += "> quoted " + std::to_string(line) + "\r\n";
        for (int i = 0; i < per_line; ++i) text += piece;
        text += line % 2 ? "\r\n" : " \n";
      }
      EXPECT_EQ(create_reply_preview(text), joined_and_cut(text)) << piece << " x " << per_line;
      // A fortieth of the text is its first line plus "> qu", the start of a quote that is
      // skipped. So 300 pieces must come back whole, without "…", and 301 must be cut.
      const std::string shorter = text.substr(0, text.size() / 40);
      EXPECT_EQ(create_reply_preview(shorter), joined_and_cut(shorter)) << piece << " x " << per_line;
    }
  }
}

TEST(UnicodeText, TrimsUnicodeWhiteSpaceAndLowerCasesFully) {
  EXPECT_EQ(trim_white_space("\xE3\x80\x80\t a b \xC2\xA0\r\n"), "a b");  // ideographic space, NBSP
  EXPECT_EQ(trim_white_space("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(trim_white_space("   "), "");
  EXPECT_EQ(lower_case("ABC d\xC3\x89"), "abc d\xC3\xA9");
  // Lower-casing can change the length, here from 2 bytes to 3, so a position in the lowered text
  // need not fit the original.
  EXPECT_EQ(lower_case("\xC4\xB0"), "i\xCC\x87");  // İ lower-cases to i and a combining dot
  EXPECT_EQ(lower_case("\xE2\x84\xAA"), "k");     // the Kelvin sign
  // The literal is split because "\xFFb" would be read as one hex escape. A byte that is never
  // valid and a lead byte cut off at the end each become U+FFFD.
  EXPECT_EQ(make_valid_utf8("a\xFF" "b\xC3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(decode_windows_1252("\x93quote\x94 \x80 \xE9"), "\xE2\x80\x9Cquote\xE2\x80\x9D \xE2\x82\xAC \xC3\xA9");
  // A CR is dropped only together with its LF, so the last one stays.
  EXPECT_EQ(split_lines("a\r\nb\n\r\nc\r"), (std::vector<std::string_view>{"a", "b", "", "c\r"}));
}

TEST(UnicodeText, LoweredContainsAnyAgreesWithSearchingTheLowerCasedText) {
  const std::string_view phrases[] = {"blocked", "mail delivery", "421", "mailbox full", "out of office"};
  // In "xxblockeblocked" the first try fails on the very "b" that begins the real match, so a
  // search must not skip past it.
  const char* texts[] = {
      "",
      "nothing here",
      "Sender BLOCKED by policy",
      "Mail Delivery failed",
      "mail deliver",                  // the text ends inside a phrase
      "code 4.2.1, not 421",
      "MAILBOX\nFULL",                 // a line feed is no space
      "Mailbox Full\xC2\xA0\xC3\xA9t\xC3\xA9",  // non-ASCII: lower-cased first
      "bloc\xE2\x84\xAA" "ed",           // the Kelvin sign lower-cases to "k"
      "ma\xC4\xB0l delivery",              // "İ" lower-cases to "i" and a combining dot
      "OUT OF OFFICE \xFF",             // ill-formed UTF-8
      "xxblockeblocked",
  };
  for (const char* text : texts) {
    const std::string lowered = lower_case(text);
    bool expected = false;
    for (std::string_view phrase : phrases) expected = expected || lowered.find(phrase) != std::string::npos;
    EXPECT_EQ(lowered_contains_any(text, phrases), expected) << text;
  }
  // The loop's expectation rests on lower_case; these fixed answers hold even if that function
  // changes.
  EXPECT_TRUE(lowered_contains_any("bloc\xE2\x84\xAA" "ed", phrases));
  EXPECT_FALSE(lowered_contains_any("ma\xC4\xB0l delivery", phrases));
  EXPECT_FALSE(lowered_contains_any("anything", std::span<const std::string_view>()));
  EXPECT_TRUE(is_ascii("plain text, long enough for a few words"));
  // The first non-ASCII byte follows 23 ASCII ones and more come after, so checking only the ends
  // would miss it.
  EXPECT_FALSE(is_ascii("plain text, long enough\xC3\xA9 for a few words"));
}

}  // namespace
}  // namespace velmora::mailbox
