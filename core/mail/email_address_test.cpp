#include "core/mail/email_address.h"

#include <gtest/gtest.h>

namespace velmora::mail {
namespace {

TEST(smtpEmailAddress, AcceptsStandardForms) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"user@example.com", "user@example.com"},
      {"first.last+tag@sub.example.co.uk", "first.last+tag@sub.example.co.uk"},
      {"o'brien_{x}@example.com", "o'brien_{x}@example.com"},
      {"\"john doe\"@example.com", "\"john doe\"@example.com"},
      {"\"a@b\"@example.com", "\"a@b\"@example.com"},
      {"postmaster@localhost", "postmaster@localhost"},
      {"user@[192.0.2.1]", "user@[192.0.2.1]"},
      {"user@[IPv6:2001:db8::1]", "user@[IPv6:2001:db8::1]"},
      {"user@B\u00fccher.example", "user@xn--bcher-kva.example"},  // international domain in its ASCII form
  };
  for (const auto& c : cases) {
    auto parsed = parse_email_address(c.input);
    ASSERT_TRUE(parsed.has_value()) << c.input << ": " << parsed.error();
    EXPECT_EQ(parsed->text(), c.expected);
  }
}

TEST(smtpEmailAddress, NamesTheReasonOfARefusal) {
  struct Case {
    std::string input;
    const char* reason;
  };
  const Case cases[] = {
      {"", "Missing domain or user"},
      {"userexample.com", "Missing domain or user"},
      {"@example.com", "Missing domain or user"},
      {"user@", "Missing domain or user"},
      {"<user@example.com", "Unbalanced angle bracket"},
      {"user@example.com>", "Unbalanced angle bracket"},
      {"Name <user@example.com>", "Invalid input"},
      {"user@example.com\r\nBcc: victim@example.com", "Invalid input"},
      {"user\n@example.com", "Invalid input"},
      {"us er@example.com", "Invalid email user"},
      {".user@example.com", "Invalid email user"},
      {"user.@example.com", "Invalid email user"},
      {"us..er@example.com", "Invalid email user"},
      {"us(er@example.com", "Invalid email user"},
      {"\u00fcser@example.com", "Invalid email user"},
      {std::string(65, 'a') + "@example.com", "Invalid email user"},
      {"\"unterminated@example.com", "Invalid email user"},
      {"user@exa mple.com", "Invalid email domain"},
      {"user@-example.com", "Invalid email domain"},
      {"user@example-.com", "Invalid email domain"},
      {"user@example..com", "Invalid email domain"},
      {"user@example.com.", "Invalid email domain"},
      {"user@exam_ple.com", "Invalid email domain"},
      {"user@" + std::string(64, 'a') + ".com", "Invalid email domain"},
      {"user@[300.1.1.1]", "Invalid email domain"},
      {"user@[IPv6:zz::1]", "Invalid email domain"},
      {"user@example.com]", "Invalid email domain"},
      {std::string(64, 'a') + "@" + std::string(60, 'b') + "." + std::string(60, 'c') + "." +
           std::string(60, 'd') + "." + std::string(10, 'e'),
       "Invalid input"},  // 258 bytes in all
  };
  for (const auto& c : cases) {
    auto parsed = parse_email_address(c.input);
    ASSERT_FALSE(parsed.has_value()) << c.input << " was accepted";
    EXPECT_EQ(parsed.error(), c.reason) << c.input;
  }
}

TEST(smtpEmailAddress, MailboxTrimsAndNamesTheRole) {
  auto mailbox = create_mailbox(std::string("  Ann  "), "  ann@example.com \t", "sender");
  ASSERT_TRUE(mailbox.has_value());
  EXPECT_EQ(mailbox->name, "Ann");
  EXPECT_EQ(mailbox->address.text(), "ann@example.com");

  EXPECT_FALSE(create_mailbox(std::string("   "), "a@example.com", "sender")->name.has_value());
  EXPECT_FALSE(create_mailbox(std::string(""), "a@example.com", "sender")->name.has_value());
  EXPECT_FALSE(create_mailbox(std::nullopt, "a@example.com", "recipient")->name.has_value());

  EXPECT_EQ(create_mailbox(std::nullopt, "nobody", "recipient").error(),
            "Invalid recipient email address: Missing domain or user");
  EXPECT_EQ(create_mailbox(std::nullopt, "a@b@", "sender").error(), "Invalid sender email address: Missing domain or user");

  // A line break in a display name can never start a header of its own.
  auto folded = create_mailbox(std::string("Ann\r\nBcc: victim@example.com"), "a@example.com", "sender");
  ASSERT_TRUE(folded.has_value());
  EXPECT_EQ(folded->name, "Ann Bcc: victim@example.com");
  EXPECT_EQ(fold_line_breaks("a\r\n\r\nb\nc\rd\x01" "e\tf"), "a b c d e\tf");
}

}  // namespace
}  // namespace velmora::mail
