/*
 * Checks the exact JSON text of the result records against a table of filled-in records. Each row
 * builds a record by position, turns it into ordered JSON with to_json and pairs it with the text
 * expected; one loop then serialises the JSON and compares. Comparing text rather than parsed
 * values makes key order, spacing, null and escaping part of the check. Two helper functions
 * supply the mailbox events, which appear both alone and nested in scan results. A renamed, moved
 * or added key therefore needs its row changed as well.
 */
#include "core/commands/result_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::commands {
namespace {

// The values follow the declaration order of MailboxBounceEvent, from event_id to message_id.
// Every field is filled, so the expected text holds no null. A new field in the middle of the
// struct would shift the values after it.
MailboxBounceEvent bounce_event() {
  return {"bounce-42-1", 42, "gone@example.com", "hard", "mailbox-not-found", "550 5.1.1 User unknown",
          "Undelivered Mail Returned to Sender", "<b1@mx.example.com>"};
}

// Leaves received_at and references empty while message_id and in_reply_to are set. The gaps lie
// on either side of filled fields, so a null written under the wrong key, or an optional key left
// out, shows up in the text.
MailboxReplyEvent reply_without_date() {
  return {"reply-7-1", 7,           "ann@example.com", "Ann Lee",     "reply", "Re: Hello",
          "Thanks!",   std::nullopt, "<r1@example.com>", "<m1@velmora>", std::nullopt};
}

TEST(ResultRecordsTest, EveryRecordWritesItsKeysInOrderWithNullsAndArrays) {
  // One row of the table. The record name takes no part in the comparison; it is printed on a
  // mismatch, since many rows look alike. The JSON is built while the table is built, and it
  // becomes text in the loop at the end.
  struct Case {
    const char* record;
    OrderedJson json;
    std::string expected;
  };
  // Kept apart from the table because it is used twice: as the whole answer for a single event,
  // and spliced between the brackets of bounceEvents. An event must therefore read the same nested
  // as alone. It must stay in step with bounce_event().
  const std::string bounce_text =
      R"({"eventId":"bounce-42-1","mailboxUid":42,"recipientEmail":"gone@example.com","bounceType":"hard",)"
      R"("category":"mailbox-not-found","diagnostic":"550 5.1.1 User unknown",)"
      R"("subject":"Undelivered Mail Returned to Sender","messageId":"<b1@mx.example.com>"})";
  // Used alone and then twice in one replyEvents array, joined by a single comma, which also
  // checks the separator between elements. It must stay in step with reply_without_date().
  const std::string reply_text =
      R"({"eventId":"reply-7-1","mailboxUid":7,"senderEmail":"ann@example.com","senderName":"Ann Lee",)"
      R"("replyType":"reply","subject":"Re: Hello","preview":"Thanks!","receivedAt":null,)"
      R"("messageId":"<r1@example.com>","inReplyTo":"<m1@velmora>","references":null})";

  // Some rows sit at the edge of a type: 4294967295 is the largest 32-bit count and 65535 the
  // largest 16-bit status, so a conversion to a narrower or signed type would change the digits,
  // and 5000000000 needs more than 32 bits. Others check text: quotes and a line break come out as
  // escapes, while ü and ß stay as they are. The expected texts are raw strings, so a backslash in
  // them is a real character of the output. Empty lists must give [], and empty strings "" rather
  // than null.
  const std::vector<Case> cases = {
      {"SmtpCommandResult", SmtpCommandResult{true, "SMTP connection established successfully.", std::nullopt}.to_json(),
       R"({"success":true,"message":"SMTP connection established successfully.","serverResponse":null})"},
      {"SmtpCommandResult", SmtpCommandResult{false, "Line \"one\"\nGrüße", "535 5.7.8 Bad"}.to_json(),
       R"({"success":false,"message":"Line \"one\"\nGrüße","serverResponse":"535 5.7.8 Bad"})"},
      {"CredentialCommandResult", CredentialCommandResult{true, "Stored.", true}.to_json(),
       R"({"success":true,"message":"Stored.","credentialExists":true})"},
      {"ProviderSendEmailResult", ProviderSendEmailResult{true, "Sent.", "msg-1", "202 Accepted"}.to_json(),
       R"({"success":true,"message":"Sent.","providerMessageId":"msg-1","serverResponse":"202 Accepted"})"},
      {"ProviderSendEmailResult", ProviderSendEmailResult{false, "Failed.", std::nullopt, std::nullopt}.to_json(),
       R"({"success":false,"message":"Failed.","providerMessageId":null,"serverResponse":null})"},
      {"ImapCommandResult", ImapCommandResult{true, "Connected.", "INBOX", 4294967295u}.to_json(),
       R"({"success":true,"message":"Connected.","mailbox":"INBOX","messageCount":4294967295})"},
      {"ImapCommandResult", ImapCommandResult{false, "Refused.", std::nullopt, std::nullopt}.to_json(),
       R"({"success":false,"message":"Refused.","mailbox":null,"messageCount":null})"},
      {"MailboxBounceEvent", bounce_event().to_json(), bounce_text},
      {"MailboxReplyEvent", reply_without_date().to_json(), reply_text},
      {"MailboxBounceScanResult", MailboxBounceScanResult{true, "No bounces.", 0, {}}.to_json(),
       R"({"success":true,"message":"No bounces.","scannedMessages":0,"bounceEvents":[]})"},
      {"MailboxBounceScanResult", MailboxBounceScanResult{true, "1 bounce.", 50, {bounce_event()}}.to_json(),
       R"({"success":true,"message":"1 bounce.","scannedMessages":50,"bounceEvents":[)" + bounce_text + "]}"},
      {"MailboxReplyScanResult", MailboxReplyScanResult{false, "No replies.", 3, {}}.to_json(),
       R"({"success":false,"message":"No replies.","scannedMessages":3,"replyEvents":[]})"},
      {"MailboxReplyScanResult",
       MailboxReplyScanResult{true, "2 replies.", 9, {reply_without_date(), reply_without_date()}}.to_json(),
       R"({"success":true,"message":"2 replies.","scannedMessages":9,"replyEvents":[)" + reply_text + "," +
           reply_text + "]}"},
      {"ProfileResult", ProfileResult{true, "a@example.com", "Ann", "1234", "Verified."}.to_json(),
       R"({"success":true,"email":"a@example.com","name":"Ann","providerAccountId":"1234","message":"Verified."})"},
      {"ZohoProfileResult",
       ZohoProfileResult{true, "z@example.in", "Zed", "99", "in", "https://mail.zoho.in", "Verified."}.to_json(),
       R"({"success":true,"email":"z@example.in","name":"Zed","providerAccountId":"99","region":"in",)"
       R"("apiBaseUrl":"https://mail.zoho.in","message":"Verified."})"},
      {"OAuthConnectionResult",
       OAuthConnectionResult{true, "a@example.com", "Ann", "1234", {"openid", "email"}, "2024-05-01T10:00:00Z",
                             "velmora", "Connected."}
           .to_json(),
       R"({"success":true,"email":"a@example.com","name":"Ann","providerAccountId":"1234",)"
       R"("scopes":["openid","email"],"connectedAt":"2024-05-01T10:00:00Z","configurationSource":"velmora",)"
       R"("message":"Connected."})"},
      {"OAuthConnectionResult", OAuthConnectionResult{false, "", "", "", {}, "", "custom", "Cancelled."}.to_json(),
       R"({"success":false,"email":"","name":"","providerAccountId":"","scopes":[],"connectedAt":"",)"
       R"("configurationSource":"custom","message":"Cancelled."})"},
      {"ZohoOAuthConnectionResult",
       ZohoOAuthConnectionResult{true, "z@example.eu", "Zed", "77", {"ZohoMail.messages.CREATE"},
                                 "2024-05-01T10:00:00Z", "custom", "eu", "https://mail.zoho.eu", "Connected."}
           .to_json(),
       R"({"success":true,"email":"z@example.eu","name":"Zed","providerAccountId":"77",)"
       R"("scopes":["ZohoMail.messages.CREATE"],"connectedAt":"2024-05-01T10:00:00Z","configurationSource":"custom",)"
       R"("region":"eu","apiBaseUrl":"https://mail.zoho.eu","message":"Connected."})"},
      {"OAuthCredentialResult", OAuthCredentialResult{true, false, "No credential."}.to_json(),
       R"({"success":true,"credentialExists":false,"message":"No credential."})"},
      {"GoogleOAuthImportResult", GoogleOAuthImportResult{true, "1234...apps", "Imported."}.to_json(),
       R"({"success":true,"clientIdHint":"1234...apps","message":"Imported."})"},
      {"MicrosoftOAuthConfigurationResult",
       MicrosoftOAuthConfigurationResult{true, "abcd...wxyz", "common", "Saved."}.to_json(),
       R"({"success":true,"clientIdHint":"abcd...wxyz","tenant":"common","message":"Saved."})"},
      {"ZohoOAuthConfigurationResult",
       ZohoOAuthConfigurationResult{true, "1000...ABC", "com", "https://accounts.zoho.com", "https://mail.zoho.com",
                                    "Saved."}
           .to_json(),
       R"({"success":true,"clientIdHint":"1000...ABC","region":"com","accountsBaseUrl":"https://accounts.zoho.com",)"
       R"("mailApiBaseUrl":"https://mail.zoho.com","message":"Saved."})"},
      {"GoogleOAuthConfiguration", GoogleOAuthConfiguration{true, true, false, std::nullopt, "Built-in."}.to_json(),
       R"({"configured":true,"builtInConfigured":true,"customConfigured":false,"customClientIdHint":null,)"
       R"("message":"Built-in."})"},
      {"MicrosoftOAuthConfiguration",
       MicrosoftOAuthConfiguration{true, false, true, "abcd...wxyz", "organizations", "Custom."}.to_json(),
       R"({"configured":true,"builtInConfigured":false,"customConfigured":true,"customClientIdHint":"abcd...wxyz",)"
       R"("tenant":"organizations","message":"Custom."})"},
      {"ZohoOAuthConfiguration",
       ZohoOAuthConfiguration{false, false, false, std::nullopt, "com", "https://accounts.zoho.com",
                              "https://mail.zoho.com", "Not configured."}
           .to_json(),
       R"({"configured":false,"builtInConfigured":false,"customConfigured":false,"customClientIdHint":null,)"
       R"("region":"com","accountsBaseUrl":"https://accounts.zoho.com","mailApiBaseUrl":"https://mail.zoho.com",)"
       R"("message":"Not configured."})"},
      {"ReleaseHttpResponse", ReleaseHttpResponse{65535, R"({"success":true})"}.to_json(),
       R"({"status":65535,"body":"{\"success\":true}"})"},
      {"PickedEmailAttachment",
       PickedEmailAttachment{"0f8fad5b-d9cb-469f-a165-70867728950e", "report.pdf", "/tmp/report.pdf", 5000000000u,
                             "application/pdf"}
           .to_json(),
       R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"report.pdf","path":"/tmp/report.pdf",)"
       R"("size":5000000000,"contentType":"application/pdf"})"},
      // Text that is not valid UTF-8 is written with U+FFFD instead of failing.
      {"SmtpCommandResult", SmtpCommandResult{false, "bad \xff byte", std::nullopt}.to_json(),
       R"({"success":false,"message":"bad )" "\xef\xbf\xbd" R"( byte","serverResponse":null})"},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports every row that differs instead of
  // stopping at the first. A record that occurs in several rows prints the same name for each; the
  // two texts in the failure message tell them apart.
  for (const auto& c : cases) EXPECT_EQ(to_compact_text(c.json), c.expected) << c.record;
}

}  // namespace
}  // namespace velmora::commands
