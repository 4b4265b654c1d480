// Delivery reports as mail systems write them: the delivery-status fields, and what each scan
// makes of the report layouts of testdata/reports (bounces, read receipts, complaints, automatic
// notices, vendor notifications).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/mailbox/bounce_scan.h"
#include "core/mailbox/delivery_status.h"
#include "core/mailbox/reply_scan.h"

namespace velmora::mailbox {
namespace {

TEST(DeliveryStatus, ReadsTheRecipientThatFailedAsTheFieldsSay) {
  struct Case {
    const char* name;
    std::string body;
    bool names_recipients;
    std::optional<std::string> recipient;
  };
  const Case cases[] = {
      {"angle brackets, capitals, no Original-Recipient",
       "Reporting-MTA: dns; mx.example\n\nFinal-Recipient: RFC822; <Missing@Dest.Example>\nAction: failed\n", true,
       "missing@dest.example"},
      {"type prefix spaced and mixed case, comment after the address",
       "Final-Recipient: Rfc822 ; someone@dest.example (the mailbox)\nAction: failed\n", true, "someone@dest.example"},
      {"no type prefix", "Final-Recipient: bare@dest.example\nAction: failed\n", true, "bare@dest.example"},
      {"utf-8 address type", "Final-Recipient: utf-8; <intl@dest.example>\nAction: failed\n", true, "intl@dest.example"},
      {"value folded onto the next line, CRLF",
       "Reporting-MTA: dns;\r\n mx.example\r\n\r\nFinal-Recipient: rfc822;\r\n\t<folded@dest.example>\r\nAction: failed\r\n",
       true, "folded@dest.example"},
      {"Final-Recipient before Original-Recipient whatever their order",
       "Original-Recipient: rfc822;alias@dest.example\nFinal-Recipient: rfc822;real@dest.example\nAction: failed\n", true,
       "real@dest.example"},
      {"Original-Recipient when Final-Recipient holds no address",
       "Final-Recipient: x400; /C=XX/O=Dest/\nOriginal-Recipient: rfc822;alias@dest.example\nAction: failed\n", true,
       "alias@dest.example"},
      {"several recipients: the failed one, not the first",
       "Final-Recipient: rfc822; ok@dest.example\nAction: delivered\n\nFinal-Recipient: rfc822; slow@dest.example\n"
       "Action: delayed\n\nFinal-Recipient: rfc822; bad@dest.example\nAction: failed\n",
       true, "bad@dest.example"},
      // A delay notice: the mail is still being retried and may yet arrive.
      {"only recipient delayed: no failure",
       "Reporting-MTA: dns; mx.example\n\nFinal-Recipient: rfc822; slow@dest.example\nAction: delayed\n"
       "Status: 4.4.7\n",
       true, std::nullopt},
      {"several recipients, none failed: no failure, not the delayed one",
       "Final-Recipient: rfc822; ok@dest.example\nAction: relayed\n\nFinal-Recipient: rfc822; slow@dest.example\n"
       "Action: delayed (retrying)\n",
       true, std::nullopt},
      {"no Action field counts as failed", "Final-Recipient: rfc822; silent@dest.example\nStatus: 5.0.0\n", true,
       "silent@dest.example"},
      {"every recipient delivered: a report of success",
       "Final-Recipient: rfc822; ok@dest.example\nAction: delivered\n\nFinal-Recipient: rfc822; fine@dest.example\n"
       "Action: expanded\n",
       true, std::nullopt},
      {"per-message fields only", "Reporting-MTA: dns; mx.example\nArrival-Date: today\n", false, std::nullopt},
      {"not fields at all", "This is not a report\n", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReportedFailure failure = reported_failure({c.body});
    EXPECT_EQ(failure.names_recipients, c.names_recipients);
    EXPECT_EQ(failure.recipient, c.recipient);
  }
  // Several report parts: the first failed recipient of any.
  EXPECT_EQ(reported_failure({"Final-Recipient: rfc822; ok@a.example\nAction: delivered\n",
                              "Final-Recipient: rfc822; bad@b.example\nAction: failed\n"})
                .recipient,
            "bad@b.example");
}

std::string fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(VELMORA_SOURCE_DIR) / "core/mailbox/testdata/reports" / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_FALSE(bytes.str().empty()) << name;
  return bytes.str();
}

TEST(ReportLayouts, EachScanReadsEachLayoutAsMailSystemsMarkIt) {
  struct Bounce {
    std::string recipient;
    std::string bounce_type;
    std::string category;
  };
  struct Case {
    const char* file;
    std::optional<Bounce> bounce;
    std::optional<std::string> reply_type;  // nothing: no reply event
  };
  const Case cases[] = {
      // The address in angle brackets after "RFC822;", and another address earlier in the text.
      {"01-dsn-angle-brackets.eml", Bounce{"missing@dest.example", "hard", "recipient-not-found"}, std::nullopt},
      // A folded Final-Recipient with a spaced type prefix after an Original-Recipient (an alias).
      {"02-dsn-folded-type-prefix.eml", Bounce{"folded.name@dest.example", "hard", "recipient-not-found"}, std::nullopt},
      // Three recipients: delivered, failed, delayed.
      {"03-dsn-several-recipients.eml", Bounce{"second@dest.example", "soft", "mailbox-full"}, std::nullopt},
      // A delivery-status report with an ordinary subject, from an ordinary address, null return path.
      {"04-dsn-ordinary-subject-null-sender.eml", Bounce{"gone@dest.example", "hard", "recipient-not-found"},
       std::nullopt},
      // A plain-text "failure notice" from a MAILER-DAEMON.
      {"05-failure-notice-mailer-daemon.eml", Bounce{"nobody@dest.example", "hard", "recipient-not-found"},
       std::nullopt},
      // An "Undeliverable Message" from a gateway's administrator address.
      {"06-undeliverable-gateway-admin.eml", Bounce{"unknown.person@gateway.example", "hard", "recipient-not-found"},
       std::nullopt},
      // Mail with the null return path is automatic, whatever its words.
      {"07-null-return-path-notice.eml", std::nullopt, "auto-reply"},
      // A read receipt (a report, but not of delivery).
      {"08-read-receipt.eml", std::nullopt, "auto-reply"},
      // An abuse complaint: neither a bounce nor a reply.
      {"09-feedback-report.eml", std::nullopt, std::nullopt},
      // A cloud mail service's JSON bounce notification in the body, from a no-reply address.
      {"10-json-bounce-notification.eml", Bounce{"lost.reader@dest.example", "hard", "recipient-not-found"},
       std::nullopt},
      // A carrier's bounce in its own language from a no-reply address: a line names the recipient,
      // the original is attached.
      {"11-carrier-bounce-own-language.eml", Bounce{"kunde.eins@carrier-dest.example", "hard", "unknown-permanent"},
       std::nullopt},
      // An abuse complaint as multipart/mixed with the original attached, from a staff address that
      // names a postmaster.
      {"12-abuse-complaint-mixed.eml", std::nullopt, std::nullopt},
      // A person forwarding an original as an attachment names no failed recipient: a reply.
      {"13-forwarded-original-reply.eml", std::nullopt, "human"},
      // A notice from a no-reply address is machine-made, whatever its headers say.
      {"14-no-reply-notice.eml", std::nullopt, "auto-reply"},
      // A JSON complaint notification inside a notification envelope.
      {"15-json-complaint-envelope.eml", std::nullopt, std::nullopt},
  };
  const std::string own = "sender@example.test";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string raw = fixture(c.file);
    const auto bounce = read_bounce_event(7, raw, own);
    const auto reply = read_reply_event(7, raw, own);
    EXPECT_EQ(bounce.has_value(), c.bounce.has_value());
    if (bounce && c.bounce) {
      EXPECT_EQ(bounce->recipient_email, c.bounce->recipient);
      EXPECT_EQ(bounce->bounce_type, c.bounce->bounce_type);
      EXPECT_EQ(bounce->category, c.bounce->category);
    }
    EXPECT_EQ(reply.has_value(), c.reply_type.has_value()) << (reply ? reply->reply_type + " reply" : "");
    if (reply && c.reply_type) {
      EXPECT_EQ(reply->reply_type, *c.reply_type);
    }
  }
}

}  // namespace
}  // namespace velmora::mailbox
