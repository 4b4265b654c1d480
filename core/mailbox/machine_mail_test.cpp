// Machine-made mail in layouts other than the delivery-status report: no-reply addresses, JSON
// notifications, and the verdict both scans read from a message.

#include "core/mailbox/machine_mail.h"

#include <gtest/gtest.h>

namespace velmora::mailbox {
namespace {

// The misses matter as much as the hits: nora.eply folds to noraeply, which lacks noreply, and
// info@noreply-tools.example has the word only in its domain, which is searched for mailer-daemon
// and postmaster but not for this.
TEST(NoReplyAddress, KnowsTheAddressesNoPersonAnswersFrom) {
  struct Case {
    const char* address;
    bool no_reply;
  };
  const Case cases[] = {
      {"no-reply@notifications.example", true},   {"NoReply@Example.org", true},
      {"do-not-reply@shop.example", true},         {"donotreply@shop.example", true},
      {"no_reply@bank.example", true},             {"alerts-noreply@service.example", true},
      {"MAILER-DAEMON@mx.example", true},          {"postmaster@mx.example", true},
      {"priya.raman@client.example", false},       {"nora.eply@client.example", false},
      {"reply@client.example", false},             {"info@noreply-tools.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_no_reply_address(c.address), c.no_reply) << c.address;
}

TEST(JsonNotification, ReadsTheTypeAndTheFirstBouncedRecipient) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> type;  // nothing: not a notification
    std::optional<std::string> recipient;
  };
  const Case cases[] = {
      {"a bounce",
       R"({"notificationType":"Bounce","bounce":{"bouncedRecipients":[{"emailAddress":"First@Dest.example"},)"
       R"({"emailAddress":"second@dest.example"}]}})",
       "Bounce", "first@dest.example"},
      {"a bounce with a display name", R"({"notificationType":"Bounce","bounce":{"bouncedRecipients":[)"
                                        R"({"emailAddress":"\"Some One\" <one@dest.example>"}]}})",
       "Bounce", "one@dest.example"},
      {"blanks around, recipients without an address first",
       "\n  {\"notificationType\":\"Bounce\",\"bounce\":{\"bouncedRecipients\":[{},{\"emailAddress\":7},"
       "{\"emailAddress\":\"x@dest.example\"}]}}\n",
       "Bounce", "x@dest.example"},
      {"a bounce naming no recipient", R"({"notificationType":"Bounce","bounce":{}})", "Bounce", std::nullopt},
      {"inside an envelope", R"({"Type":"Notification","Message":"{\"notificationType\":\"Bounce\",)"
                             R"(\"bounce\":{\"bouncedRecipients\":[{\"emailAddress\":\"env@dest.example\"}]}}"})",
       "Bounce", "env@dest.example"},
      {"a complaint", R"({"notificationType":"Complaint","complaint":{}})", "Complaint", std::nullopt},
      {"an envelope around something else", R"({"Type":"Notification","Message":"hello"})", std::nullopt,
       std::nullopt},
      {"JSON that is no notification", R"({"order":4711})", std::nullopt, std::nullopt},
      {"broken JSON", R"({"notificationType":"Bounce",)", std::nullopt, std::nullopt},
      {"not JSON", "Hello {there}", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto notification = read_json_notification(c.body);
    // A mismatch stops the test here, so below this line a notification guarantees that c.type
    // holds a value.
    ASSERT_EQ(notification.has_value(), c.type.has_value());
    if (!notification) continue;
    EXPECT_EQ(notification->type, *c.type);
    EXPECT_EQ(notification->bounced_recipient, c.recipient);
  }
}

// Builds a two-part multipart/mixed message. Each line in headers must end with a line feed, and a
// blank line there would end the header block early. attached brings its own Content-Type, since
// only the boundary line stands before it.
std::string message(const std::string& headers, const std::string& own_part, const std::string& attached) {
  return "From: someone@example.org\nTo: sender@example.test\n" + headers +
         "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\n" +
         own_part + "\n--b\n" + attached + "\n--b--\n";
}

TEST(MachineMail, AReturnedOriginalWithANamedRecipientIsABounceAndComplaintsAreNeither) {
  const std::string original =
      "Content-Type: message/rfc822\n\nFrom: sender@example.test\nTo: x@dest.example\nSubject: offer\n\n"
      "Could not be delivered to: <inside@original.example> (a quote in the original itself)\n";
  // Returned headers alone have to count as a returned original, or the recipient named beside
  // them would be ignored.
  const std::string headers_only =
      "Content-Type: text/rfc822-headers\n\nFrom: sender@example.test\nTo: x@dest.example\n";
  struct Case {
    const char* name;
    std::string raw;
    bool complaint;
    std::optional<std::string> recipient;
  };
  // Several rows hold a recipient phrase that must not count: behind a > quote, without a returned
  // original, or in mail whose subject makes it a complaint. The feedback-report row has no
  // complaint phrase in its subject or text, so the part's type alone decides.
  const Case cases[] = {
      {"original attached, recipient named", message("Subject: Hinweis\n", "Could not be delivered to: <gone@dest.example>", original),
       false, "gone@dest.example"},
      {"headers returned, recipient named",
       message("Subject: Hinweis\n", "Final-Recipient: rfc822; hdr@dest.example", headers_only), false,
       "hdr@dest.example"},
      {"original attached, nothing named outside it", message("Subject: Fwd: offer\n", "See below.", original), false,
       std::nullopt},
      {"the phrase only quoted by a person",
       message("Subject: Re: offer\n", "> Could not be delivered to: <q@dest.example>\nStrange!", original), false,
       std::nullopt},
      {"recipient named, no original returned",
       "From: someone@example.org\nSubject: x\n\nCould not be delivered to: <n@dest.example>\n", false, std::nullopt},
      {"a complaint by its subject", message("Subject: Abuse report\n", "Could not be delivered to: <c@dest.example>", original),
       true, std::nullopt},
      {"a complaint by its words", message("Subject: Notice\n", "The attached message was marked as spam by one of our users.", original), true,
       std::nullopt},
      {"a feedback-report part in a mixed message",
       message("Subject: Notice\n", "See the fields.", "Content-Type: message/feedback-report\n\nFeedback-Type: abuse\n"),
       true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParsedMessage::parse(c.raw);
    ASSERT_TRUE(parsed);
    // A message without a Subject is judged with an empty one.
    const MachineMailVerdict verdict = read_machine_mail(*parsed, parsed->header("Subject").value_or(""));
    EXPECT_EQ(verdict.abuse_complaint, c.complaint);
    EXPECT_EQ(verdict.bounced_recipient, c.recipient);
  }
}

}  // namespace
}  // namespace velmora::mailbox
