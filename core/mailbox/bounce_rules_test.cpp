/*
 * Pins down the wording rules for bounces with tables of literal inputs and expected results. Most
 * tests loop over such a table and print the case's name or input on failure, so a new rule
 * usually needs only a new row. Many rows hold two competing hits on purpose, because the order of
 * patterns and classification rows is part of the behaviour. Non-ASCII rows are there because such
 * text takes a different path in classify_bounce.
 */
#include "core/mailbox/bounce_rules.h"

#include <gtest/gtest.h>

#include "core/mailbox/unicode_text.h"

namespace velmora::mailbox {
namespace {

// Counts the bytes that do not have the form 10xxxxxx, which in valid UTF-8 is one per code point.
// For "é", 0xC3 masks to 0xC0 and counts, while 0xA9 masks to 0x80 and does not.
std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

TEST(IsProbableBounce, LooksForEachPhraseInFromSubjectAndText) {
  struct Case {
    const char* from;
    const char* subject;
    const char* text;
    bool expected;
  };
  // The row with "mailer-" as subject and "daemon" as text shows that a phrase must lie within one
  // field. The two rows with "é" check that lower-casing still works around non-ASCII letters and
  // that a line feed inside "returned mail" breaks the phrase.
  const Case cases[] = {
      {"MAILER-DAEMON@mx.example.net", "", "", true},
      {"Mail Delivery Subsystem <x@y.example>", "", "", true},
      {"", "Delivery Status Notification (Failure)", "", true},
      {"", "Undelivered Mail Returned to Sender", "", true},
      {"", "Mail delivery failed: returning message to sender", "", true},
      {"", "", "Address not found", true},
      {"", "", "Delivery incomplete", true},
      {"", "RETURNED MAIL: see transcript", "", true},
      {"", "failure notice", "", true},
      {"Postmaster <postmaster@example.org>", "", "", true},
      {"Jane <jane@example.org>", "Re: lunch", "See you at noon.", false},
      {"Jane <jane@example.org>", "Re: lunch", "mailer\ndaemon", false},  // the joined texts do not merge words
      {"x", "mailer-", "daemon", false},
      {"Jos\xC3\xA9 <jose@example.org>", "R\xC3\xA9ponse", "Caf\xC3\xA9 \xE2\x80\x94 RETURNED MAIL", true},
      {"Jos\xC3\xA9 <jose@example.org>", "R\xC3\xA9ponse", "Caf\xC3\xA9 \xE2\x80\x94 returned\nmail", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_probable_bounce(c.from, c.subject, c.text), c.expected) << c.from << "|" << c.subject << "|" << c.text;
}

TEST(ExtractFailedRecipient, TriesThePatternsInOrder) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> expected;
  };
  // In the bracket row the Final-Recipient pattern allows only white space between ";" and the
  // address, so "<" defeats it and the Original-Recipient line supplies the result. The phrase
  // pattern does accept an optional "<", and its \s+ lets the address stand on the next line, as
  // the typographic apostrophe row shows.
  const Case cases[] = {
      {"final recipient beats original", "Original-Recipient: rfc822; first@example.org\nFinal-Recipient: rfc822; second@example.org",
       "second@example.org"},
      {"original when final holds brackets", "Final-Recipient: rfc822; <Caps.User@EXAMPLE.COM>\nOriginal-Recipient: rfc822;Caps.User@Example.com",
       "caps.user@example.com"},
      {"field names in any case", "final-recipient: RFC822;   Loud@Example.Org", "loud@example.org"},
      {"plain apostrophe", "Your message wasn't be delivered to <a.b@example.net>.", "a.b@example.net"},
      {"typographic apostrophe", "Your message couldn\xE2\x80\x99t be delivered to\n  c.d@example.net", "c.d@example.net"},
      {"was not", "The message was not  be delivered to e@example.net, sorry", "e@example.net"},
      {"a colon after \"to\"", "Could not be delivered to: <Kunde@Carrier.example>", "kunde@carrier.example"},
      {"a colon without a blank", "could not be delivered to:k2@carrier.example", "k2@carrier.example"},
      {"following recipients on the same line", "Delivery to the following recipients failed. x y f@example.com z",
       "f@example.com"},
      {"account does not exist", "The email account that you tried to reach does not exist. g@example.io",
       "g@example.io"},
      {"address trimmed of trailing dots", "Final-Recipient: rfc822; h@example.co.uk.", "h@example.co.uk"},
  };
  // The username appears in none of these texts, so the own-address filter plays no part in the
  // results.
  for (const auto& c : cases) EXPECT_EQ(extract_failed_recipient(c.text, "sender@example.test"), c.expected) << c.name;
}

TEST(ExtractFailedRecipient, FallsBackToTheFirstAcceptableAddress) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"address on the line after the phrase",
       "Delivery to the following recipient failed permanently:\n\n     Next.Line@Example.ORG\n", "next.line@example.org"},
      {"skips own, daemons, postmasters and Google's domains",
       "from Sender@Example.Test via MAILER-DAEMON@relay.example, postmaster@relay.example, a@gmail.com, "
       "b@googlemail.com, c@google.com then real.one@example.org and later@example.org",
       "real.one@example.org"},
      {"a Google look-alike domain is kept", "x@notgmail.com", "x@notgmail.com"},
      {"subdomain of a Google domain is kept", "x@mail.google.com.example.org", "x@mail.google.com.example.org"},
      {"nothing acceptable", "Contact postmaster@example.org or sender@example.test.", std::nullopt},
      {"no address at all", "Your message could not be delivered.", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_failed_recipient(c.text, "  Sender@Example.TEST "), c.expected) << c.name;
}

TEST(NamedFailedRecipient, TakesOnlyWhatThePatternsName) {
  // The recipient named by a phrase or field; no fallback to the first address of the text, and
  // "to" must end as a word.
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"a phrase with a colon", "Could not be delivered to: <A@B.example>\nFrom: sender@example.test", "a@b.example"},
      {"an address alone", "Please write to someone@example.org", std::nullopt},
      {"\"to\" running into a name", "could not be delivered tomas@example.org", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(named_failed_recipient(c.text), c.expected) << c.name;
}

TEST(ExtractFailedRecipient, PatternMatchesAreNotFilteredLikeTheFallback) {
  // The patterns' finds are taken as they are, even the mailbox's own address.
  EXPECT_EQ(extract_failed_recipient("Final-Recipient: rfc822; sender@example.test", "sender@example.test"),
            "sender@example.test");
}

TEST(ClassifyBounce, TheFirstTableWithAPhraseDecides) {
  struct Case {
    const char* text;
    BounceClassification expected;
  };
  // The first row is decided by "nxdomain" alone, since "domain name not found" is not one of the
  // phrases. The Arrival-Date row is temporary because "421" is found inside "4210": codes match
  // as plain substrings. In the last row the literal is split before "ED" because E and D are hex
  // digits and would otherwise be read as part of the \xAA escape.
  const Case cases[] = {
      {"Host or domain name not found: NXDOMAIN", {"hard", "domain-not-found"}},
      {"The domain couldn't be found. User unknown.", {"hard", "domain-not-found"}},
      {"550 5.1.1 User Unknown", {"hard", "recipient-not-found"}},
      {"Recipient address rejected", {"hard", "recipient-not-found"}},
      {"The account does not exist", {"hard", "recipient-not-found"}},
      {"552 Mailbox full, also 5.7.1 blocked", {"soft", "mailbox-full"}},
      {"Quota exceeded; try again later", {"soft", "mailbox-full"}},
      {"Greylisted, please retry", {"soft", "temporary-failure"}},
      {"deferred: 4.4.7 delivery time expired", {"soft", "temporary-failure"}},
      {"Arrival-Date: Tue, 14 Nov 2023 14:21:00; size 4210 bytes", {"soft", "temporary-failure"}},
      {"Message rejected as SPAM", {"hard", "policy-rejection"}},
      {"5.7.26 unauthenticated", {"hard", "policy-rejection"}},
      {"Something went wrong", {"hard", "unknown-permanent"}},
      {"", {"hard", "unknown-permanent"}},
      {"Caf\xC3\xA9: User Unknown", {"hard", "recipient-not-found"}},
      {"Rejected: BLOC\xE2\x84\xAA" "ED", {"hard", "policy-rejection"}},  // the Kelvin sign lower-cases to "k"
  };
  for (const auto& c : cases) EXPECT_EQ(classify_bounce(c.text), c.expected) << c.text;
}

TEST(CreateDiagnostic, JoinsTrimmedLinesAndCutsAt500CodePoints) {
  // Only the ends of a line are trimmed, so the no-break space inside the second line survives.
  // The blank lines add no extra space to the result.
  EXPECT_EQ(create_diagnostic("  first line \r\n\r\n\tsecond\u00A0line\n \n last\r\n"), "first line second\u00A0line last");
  EXPECT_EQ(create_diagnostic(""), "");

  // Exactly at the limit: the text comes back unchanged, without an ellipsis.
  const std::string exact(500, 'a');
  EXPECT_EQ(create_diagnostic(exact), exact);

  // Two-byte letters tell a limit in code points from one in bytes: 600 letters are 1200 bytes,
  // and 500 bytes would hold only 250 of them.
  std::string six_hundred;
  for (int i = 0; i < 600; ++i) six_hundred += "\xC3\xA9";  // é: two bytes, one code point
  const std::string cut = create_diagnostic(six_hundred);
  // 500 letters are kept and the ellipsis adds one more code point.
  EXPECT_EQ(code_points(cut), 501u);
  // The last letter before the ellipsis must still have both its bytes, so the cut may not fall
  // inside a character.
  EXPECT_TRUE(cut.ends_with("\xC3\xA9\xE2\x80\xA6"));
  EXPECT_TRUE(is_valid_utf8(cut));
}

}  // namespace
}  // namespace velmora::mailbox
