#include "core/mail/mime_text.h"

#include <gtest/gtest.h>

namespace velmora::mail {
namespace {

TEST(MimeText, LineEndsAndTransferEncodings) {
  EXPECT_EQ(crlf_line_ends("a\rb\nc\r\nd\r\r\n"), "a\r\nb\r\nc\r\nd\r\n\r\n");
  EXPECT_EQ(normalize_line_ends("x\r.\r\nRSET", "\n"), "x\n.\nRSET");

  EXPECT_TRUE(fits_8bit("caf\xc3\xa9\r\n" + std::string(998, 'a')));
  EXPECT_FALSE(fits_8bit(std::string(999, 'a')));
  EXPECT_FALSE(fits_8bit(std::string("a\0b", 3)));
  EXPECT_FALSE(fits_8bit("a\rb"));

  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"a=b \r\nend\t", "a=3Db=20\r\nend=09"},
      {std::string("nul\0", 4) + "\xc3\xa9", "nul=00=C3=A9"},
      {std::string(80, 'a'), std::string(75, 'a') + "=\r\n" + std::string(5, 'a')},
      // An escape is never split by a soft line break.
      {std::string(74, 'a') + "=", std::string(74, 'a') + "=\r\n=3D"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_printable(c.text), c.encoded) << c.text;
}

TEST(MimeText, HeaderValues) {
  // Printable ASCII stays, folded before a blank within 78 characters.
  EXPECT_EQ(header_text("Hello there", 7), "Hello there");
  std::string words;
  for (int i = 0; i < 20; ++i) words += "word ";
  words += "end";
  const std::string folded = header_text(words, 7);
  EXPECT_EQ(folded.substr(0, folded.find("\r\n")).size() + 9, 78u);  // "Subject: " and a full line
  std::string unfolded = folded;
  for (std::size_t at; (at = unfolded.find("\r\n")) != std::string::npos;) unfolded.erase(at, 2);
  EXPECT_EQ(unfolded, words);
  // Text that cannot fold, is not ASCII or reads as an encoded word becomes encoded words.
  EXPECT_EQ(header_text("=?x?", 7), "=?UTF-8?B?PT94Pw==?=");
  EXPECT_EQ(header_text("\xc3\xa9t\xc3\xa9", 7), "=?UTF-8?B?w6l0w6k=?=");
  EXPECT_EQ(header_text(std::string(80, 'x'), 7).find("\r\n =?UTF-8?B?"), 68u);  // 42 bytes in the first word

  EXPECT_EQ(display_name_phrase("Smith \"& Sons\\", 4), "\"Smith \\\"& Sons\\\\\"");
  EXPECT_EQ(mailbox_value("\"Ann\"", "a@b.test", 4), "\"Ann\" <a@b.test>");
  EXPECT_EQ(mailbox_value("", "a@b.test", 4), "a@b.test");

  EXPECT_EQ(mime_parameter("name", "a \"b\".txt"), ";\r\n name=\"a \\\"b\\\".txt\"");
  EXPECT_EQ(mime_parameter("filename", "r\xc3\xa9sum\xc3\xa9.pdf"), ";\r\n filename*=UTF-8''r%C3%A9sum%C3%A9.pdf");
  // Long values are cut into numbered sections of whole characters.
  EXPECT_EQ(mime_parameter("name", "\xc3\xa9" + std::string(70, 'a')),
            ";\r\n name*0*=UTF-8''%C3%A9" + std::string(47, 'a') + ";\r\n name*1*=" + std::string(23, 'a'));
}

}  // namespace
}  // namespace velmora::mail
