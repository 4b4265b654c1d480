// The bounce and reply rules over the fixture corpus: for every message, which event each scan
// makes of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/mailbox/bounce_rules.h"
#include "core/mailbox/bounce_scan.h"
#include "core/mailbox/mail_text.h"
#include "core/mailbox/mailbox_test_support.h"
#include "core/mailbox/reply_scan.h"

namespace velmora::mailbox {
namespace {

using velmora::commands::MailboxBounceEvent;
using velmora::commands::MailboxReplyEvent;

// The mailbox owner's address handed to each scan. It also begins the event ids made for messages
// without a usable Message-ID, so changing it changes those expected ids.
constexpr const char* own = "sender@example.test";

// The fields of a bounce event that are fixed per fixture. The uid and the diagnostic are checked
// separately, against the message itself and by general rules.
struct ExpectedBounce {
  std::string recipient;
  std::string bounce_type;
  std::string category;
  std::string event_id;
  // Tells a blank header from a missing one: fixture 20 expects an empty string here, not nullopt.
  std::optional<std::string> message_id;
  std::string subject;
};

// The fields of a reply event that are fixed per fixture. An automatic answer is still a reply
// here, told apart by `reply_type`, so out-of-office mail and newsletters have rows too.
struct ExpectedReply {
  std::string sender;
  std::string name;
  std::string reply_type;
  std::string subject;
  std::string preview;  // a prefix when `preview_is_prefix`
  // Set for rows whose preview goes on after the text given; such rows check the beginning and
  // leave the rest open.
  bool preview_is_prefix = false;
  std::string event_id;
};

// Keyed by fixture file name. Absence carries meaning: a corpus message without a row must give no
// bounce event, so a new fixture that is a bounce needs a row here.
const std::map<std::string, ExpectedBounce>& expected_bounces() {
  static const std::map<std::string, ExpectedBounce> table = {
      {"02-dsn-user-unknown.eml",
       {"bounced.user@example.com", "hard", "recipient-not-found", "<20231102091400.6F1C2@mx.example.net>",
        "<20231102091400.6F1C2@mx.example.net>", "Undelivered Mail Returned to Sender"}},
      {"04-bounce-typographic-apostrophe.eml",
       {"nobody.here@example.net", "hard", "recipient-not-found", "<bounce-04@mx.example.org>",
        "<bounce-04@mx.example.org>", "Delivery Status Notification (Failure)"}},
      {"05-plain-bounce-mailbox-full.eml",
       {"full.box@example.org", "soft", "mailbox-full", "<E1qz-bounce-05@relay.example.org>",
        "<E1qz-bounce-05@relay.example.org>", "Mail delivery failed: returning message to sender"}},
      // 06-dsn-delayed-temporary.eml is left out: a delay notice, whose mail is still being retried.
      {"07-plain-bounce-domain-not-found.eml",
       {"nx.user@nonexistent-domain.example", "hard", "domain-not-found", "<domain-07@mta.example.net>",
        "<domain-07@mta.example.net>", "Undelivered Mail Returned to Sender"}},
      {"08-dsn-policy-rejection.eml",
       {"guarded@secure.example.com", "hard", "policy-rejection", "<policy-08@edge.example.com>",
        "<policy-08@edge.example.com>", "Returned mail: see transcript for details"}},
      {"20-bounce-blank-message-id.eml",
       {"gone@old-company.example", "hard", "recipient-not-found", "sender@example.test:20:gone@old-company.example",
        "", "Undelivered Mail Returned to Sender"}},
      {"22-bounce-address-on-next-line.eml",
       {"next.line@example.org", "hard", "unknown-permanent", "<nextline-22@mail.gmail.com>",
        "<nextline-22@mail.gmail.com>", "Delivery Status Notification (Failure)"}},
  };
  return table;
}

// The counterpart for replies, read in the same way. No file name stands in both tables: 7 bounces
// and 13 replies leave 4 of the 24 messages that must give no event in either scan.
const std::map<std::string, ExpectedReply>& expected_replies() {
  // Expected text is UTF-8 whatever charset the message was sent in, written as byte escapes. Some
  // literals are split after an escape, as in `\xA9" "crit`, because a hex escape takes in every
  // hex digit that follows and would swallow the `c`. Previews are one line: line breaks of the
  // body appear as single spaces.
  static const std::map<std::string, ExpectedReply> table = {
      {"01-human-reply-with-attachment.eml",
       {"priya.raman@client.example", "Priya Raman", "human", "Re: Quarterly planning",
        "Thanks, the plan looks good. Let's meet on Thursday. Best, Priya ", true, "<CAF1-reply-01@mail.client.example>"}},
      {"03-reply-iso-8859-1.eml",
       {"rene.dupont@example.fr", "Ren\xC3\xA9 Dupont", "human", "R\xC3\xA9ponse \xC3\xA0 votre offre",
        "Bonjour, Merci pour votre message, tr\xC3\xA8s int\xC3\xA9ress\xC3\xA9. \xC3\x80 bient\xC3\xB4t, Ren\xC3\xA9 Le "
        "lundi 6 novembre, vous avez \xC3\xA9" "crit :",
        false, "<reply-03@example.fr>"}},
      {"09-out-of-office.eml",
       {"marta@agency.example", "Marta Kowalska", "auto-reply", "Automatic reply: Our offer",
        "I am out of office until Monday 13 November with limited access to e-mail. For urgent matters please "
        "contact office@agency.example.",
        false, "<ooo-09@agency.example>"}},
      {"10-bulk-newsletter.eml",
       {"news@digest.example", "Weekly Digest", "auto-reply", "This week in outreach",
        "Our newsletter: five ideas for better subject lines. Unsubscribe anytime.", false, "<digest-10@digest.example>"}},
      {"11-reply-without-message-id.eml",
       {"tomas@ruiz.example", "Tomas Ruiz", "human", "Re: Meeting", "Works for me.", false,
        "sender@example.test:11:tomas@ruiz.example"}},
      {"12-reply-koi8-r.eml",
       {"ivanov@example.ru", "\xD0\x92\xD0\xB0\xD1\x81\xD1\x8F\xD0\xBB\xD0\xB8\xD0\xB9 \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2",
        "human",
        "\xD0\xA1\xD0\xBE\xD0\xBE\xD1\x80\xD1\x8D\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5 \xD0\xBE \xD0\xBF\xD0\xBE\xD0\xB8\xD0"
        "\xBD\xD0\xB0\xD1\x82\xD0\xB8\xD1\x85",
        "\xD0\x97\xD0\xB4\xD1\x80\xD0\xB0\xD0\xB2\xD1\x81\xD1\x82\xD0\xB2\xD1\x83\xD0\xB9\xD1\x82\xD0\xB5! \xD0\xA1\xD0"
        "\xBF\xD0\xB0\xD1\x81\xD0\xB8\xD0\xB1\xD0\xBE, \xD0\xB8\xD0\xBD\xD1\x82\xD0\xB5\xD1\x80\xD0\xB5\xD1\x81\xD0\xBD"
        "\xD0\xBE.",
        false, "<reply-12@example.ru>"}},
      {"13-reply-windows-1252.eml",
       {"quotes@example.com", "Smart Quotes", "human", "Re: offer",
        "It\xE2\x80\x99s fine \xE2\x80\x94 let\xE2\x80\x99s proceed \xE2\x80\xA6 \xE2\x82\xAC" "100 is OK.", false,
        "<reply-13@example.com>"}},
      {"14-reply-iso-2022-jp.eml",
       {"yamada@example.jp", "\xE5\xB1\xB1\xE7\x94\xB0", "human", "\xE3\x81\x8A\xE5\x95\x8F\xE5\x90\x88\xE3\x81\x9B\xE3\x80\x80",
        "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE3\x80\x81\xE3\x82\x88\xE3\x82\x8D\xE3\x81\x97"
        "\xE3\x81\x8F\xE3\x81\x8A\xE9\xA1\x98\xE3\x81\x84\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82",
        false, "<reply-14@example.jp>"}},
      {"15-body-mimics-imap.eml",
       {"tricky@example.org", "Tricky", "human", "Re: tricky lines",
        "This body has lines that look like IMAP responses: A3 OK FETCH completed A4 OK LOGOUT completed * 99 EXISTS "
        "* BYE fake ) end {5} last line",
        false, "<tricky-15@example.org>"}},
      {"16-reply-quotes-returned-mail.eml",
       {"jane.doe@client.example", "Jane Doe", "human", "Re: Did my last message arrive?",
        "Yes, it arrived fine, nothing bounced on our side.", false, "<reply-16@client.example>"}},
      {"17-reply-html-blockquote.eml",
       {"wei.chen@partner.example", "Chen, Wei", "human", "Re: Delivery question",
        "All good here, I received it. <div dir=\"ltr\">All good here, I received it.</div>", true,
        "<reply-17@partner.example>"}},
      {"19-auto-submitted-no.eml",
       {"kim@startup.example", "kim@startup.example", "human", "Re: Intro", "Sounds interesting, send me the deck.", false,
        "<reply-19@startup.example>"}},
      {"24-reply-capitalised-address.eml",
       {"john.doe@example.com", "Doe, John John.Doe@Example.COM", "human", "Re: Pricing",
        "Please send the pricing sheet.", false, "<reply-24@example.com>"}},
  };
  return table;
}

// Loads the fixture messages once for the whole suite, since the tests only read them. A test that
// changed a message would change it for the tests after it.
class Corpus : public ::testing::Test {
 protected:
  // Runs before the first test of the suite, and its partner after the last; the vector lives on
  // the heap between the two, owned by the static pointer.
  static void SetUpTestSuite() { corpus_ = new std::vector<testing::CorpusMessage>(testing::load_corpus()); }
  static void TearDownTestSuite() { delete corpus_; }
  static std::vector<testing::CorpusMessage>* corpus_;
};
std::vector<testing::CorpusMessage>* Corpus::corpus_ = nullptr;

// Guards the two scan tests, which walk the corpus and look names up in the tables. A misspelt
// name in a table would otherwise never be met, and its row would go unchecked without a failure.
// The count catches fixtures that were added or lost.
TEST_F(Corpus, HoldsTheMessagesTheTablesName) {
  ASSERT_EQ(corpus_->size(), 24u);
  std::set<std::string> names;
  for (const auto& m : *corpus_) names.insert(m.name);
  for (const auto& [name, expected] : expected_bounces()) EXPECT_TRUE(names.count(name)) << name;
  for (const auto& [name, expected] : expected_replies()) EXPECT_TRUE(names.count(name)) << name;
}

// Works in both directions: a message with a row must give that event, and one without a row must
// give none. False bounces are thereby caught as well as missed ones.
TEST_F(Corpus, BounceScanFindsExactlyTheBounces) {
  for (const auto& message : *corpus_) {
    SCOPED_TRACE(message.name);
    const auto event = read_bounce_event(message.uid, message.bytes, own);
    const auto expected = expected_bounces().find(message.name);
    if (expected == expected_bounces().end()) {
      // The message is streamed only when the check fails, that is, when there is an event; the
      // inner test still keeps the expression valid for an empty optional.
      EXPECT_FALSE(event.has_value()) << "unexpected bounce of " << (event ? event->recipient_email : "");
      continue;
    }
    // Stops the test before the optional is dereferenced. An ASSERT leaves the whole function, so
    // the messages after this one are not checked in that run.
    ASSERT_TRUE(event.has_value());
    const ExpectedBounce& e = expected->second;
    EXPECT_EQ(event->recipient_email, e.recipient);
    EXPECT_EQ(event->bounce_type, e.bounce_type);
    EXPECT_EQ(event->category, e.category);
    EXPECT_EQ(event->event_id, e.event_id);
    // Compares optionals, so an empty string and nullopt count as different.
    EXPECT_EQ(event->message_id, e.message_id);
    EXPECT_EQ(event->subject, e.subject);
    EXPECT_EQ(event->mailbox_uid, message.uid);
    // The wording differs per fixture and is not tabled; what holds for every bounce is that the
    // diagnostic has text and no line feed.
    EXPECT_FALSE(event->diagnostic.empty());
    EXPECT_EQ(event->diagnostic.find('\n'), std::string::npos);
  }
}

// Same two-way check for replies. Because the tables are disjoint, passing both tests also shows
// that no fixture counts as a bounce and a reply at once.
TEST_F(Corpus, ReplyScanFindsExactlyTheReplies) {
  for (const auto& message : *corpus_) {
    SCOPED_TRACE(message.name);
    const auto event = read_reply_event(message.uid, message.bytes, own);
    const auto expected = expected_replies().find(message.name);
    if (expected == expected_replies().end()) {
      EXPECT_FALSE(event.has_value()) << "unexpected reply from " << (event ? event->sender_email : "");
      continue;
    }
    ASSERT_TRUE(event.has_value());
    const ExpectedReply& e = expected->second;
    EXPECT_EQ(event->sender_email, e.sender);
    // Fixture 19 expects the address itself as the name, so an event never has to show an empty
    // sender there. The address field is in lower case even where the name keeps capitals, as in
    // fixture 24.
    EXPECT_EQ(event->sender_name, e.name);
    EXPECT_EQ(event->reply_type, e.reply_type);
    EXPECT_EQ(event->subject, e.subject);
    // A prefix row also fixes the character after its last word: the text of fixture 01 ends in a
    // space, so more must follow the signature.
    if (e.preview_is_prefix)
      EXPECT_TRUE(event->preview.starts_with(e.preview)) << event->preview;
    else
      EXPECT_EQ(event->preview, e.preview);
    EXPECT_EQ(event->event_id, e.event_id);
    EXPECT_EQ(event->mailbox_uid, message.uid);
  }
}

// Picks messages by position, which holds as long as the corpus loads in file-name order: index 1
// is the file numbered 02. The name checks make a shift in order fail with a clear message.
TEST_F(Corpus, DiagnosticsAndThreadingHeadersAreCarriedAsWritten) {
  const auto& dsn = (*corpus_)[1];
  ASSERT_EQ(dsn.name, "02-dsn-user-unknown.eml");
  const auto bounce = read_bounce_event(dsn.uid, dsn.bytes, own);
  ASSERT_TRUE(bounce);
  EXPECT_TRUE(bounce->diagnostic.starts_with(
      "This is the mail system at host mx.example.net. I'm sorry to have to inform you that your message could not be "
      "delivered to one or more recipients."));
  // The ending is an ellipsis in UTF-8, the sign that the text was cut.
  EXPECT_TRUE(bounce->diagnostic.ends_with("\xE2\x80\xA6"));  // the report is longer than 500 characters

  const auto& first = (*corpus_)[0];
  const auto reply = read_reply_event(first.uid, first.bytes, own);
  ASSERT_TRUE(reply);
  // The date stays header text, with its own weekday and offset. Parsing and rewriting it would
  // not give the same string, since 2 November 2023 was a Thursday.
  EXPECT_EQ(reply->received_at, "Tue, 02 Nov 2023 09:07:00 +0000");
  EXPECT_EQ(reply->message_id, "<CAF1-reply-01@mail.client.example>");
  EXPECT_EQ(reply->in_reply_to, "<out-001@example.test>");
  // The whole chain of ids is kept in its order with the space between, so it can serve as a
  // threading header again.
  EXPECT_EQ(reply->references, "<out-000@example.test> <out-001@example.test>");

  const auto& no_id = (*corpus_)[10];
  ASSERT_EQ(no_id.name, "11-reply-without-message-id.eml");
  const auto second = read_reply_event(no_id.uid, no_id.bytes, own);
  ASSERT_TRUE(second);
  // A header that is not there gives nullopt, also where the event id had to be made up.
  // `in_reply_to` is filled all the same, so the three headers are read independently of each
  // other.
  EXPECT_EQ(second->message_id, std::nullopt);
  EXPECT_EQ(second->references, std::nullopt);
  EXPECT_EQ(second->in_reply_to, "<out-011@example.test>");
}

// Without leaving quoted lines out of the bounce test, a person's reply that quotes a bounce's
// words would suppress a contact: the reply is lost and a colleague named in the quote becomes a
// hard bounce. These are the two fixtures that show it.
TEST_F(Corpus, QuotedBounceWordsInAReplyMakeNoBounce) {
  for (const char* name : {"16-reply-quotes-returned-mail.eml", "17-reply-html-blockquote.eml"}) {
    SCOPED_TRACE(name);
    // Searches by name and not by position, so this test does not depend on the load order.
    const auto it = std::find_if(corpus_->begin(), corpus_->end(), [&](const auto& m) { return m.name == name; });
    ASSERT_NE(it, corpus_->end());
    // Parses the message apart from the scans, to put its full text, quotes included, to the
    // bounce rule directly. If the fixture lost its bounce words, the checks on the events would
    // still pass but prove nothing.
    auto parsed = ParsedMessage::parse(it->bytes);
    ASSERT_TRUE(parsed);
    // The full text does hold the words, so the unmended rule would have taken the reply for a bounce.
    EXPECT_TRUE(is_probable_bounce(parsed->header("From").value_or(""), parsed->header("Subject").value_or(""),
                                   collect_mail_text(*parsed)));
    // Both halves matter: dropping the false bounce is of little use if the message is then not
    // reported as a reply.
    EXPECT_FALSE(read_bounce_event(it->uid, it->bytes, own));
    EXPECT_TRUE(read_reply_event(it->uid, it->bytes, own));
  }
}

// The scans read the start of each part of a message. A bounce that returns a large original or
// carries a long transcript, and a reply that quotes a long thread, give the events they give with
// a few KiB of the same original, transcript or quote.
TEST(LargeMessages, GiveTheEventsOfTheirStart) {
  // Repeats whole lines until at least `bytes` are reached, so the result can run over by less
  // than one line. The 62-byte brochure line with a target of 4096 gives 67 copies, 4154 bytes.
  // The line must not be empty, or the loop would not end.
  const auto lines = [](std::string_view line, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += line;
    return out;
  };
  // Puts the large part last: notice and delivery status come before the returned original. The
  // body must end in a newline, because the closing `--r--` has to start a line to count as a
  // boundary; `lines` sees to that when its line ends in one.
  const auto returned_original = [](const std::string& original_body) {
    return "From: MAILER-DAEMON@mx.example.net\nTo: sender@example.test\nSubject: Undelivered Mail Returned to Sender\n"
           "Message-ID: <large-1@mx.example.net>\nMIME-Version: 1.0\n"
           "Content-Type: multipart/report; report-type=delivery-status; boundary=\"r\"\n\n"
           "--r\nContent-Type: text/plain\n\nYour message could not be delivered: 550 5.1.1 User unknown.\n"
           "--r\nContent-Type: message/delivery-status\n\nReporting-MTA: dns; mx.example.net\n\n"
           "Final-Recipient: rfc822; gone@client.example\nAction: failed\nStatus: 5.1.1\n"
           "--r\nContent-Type: message/rfc822\n\nFrom: sender@example.test\nTo: gone@client.example\n"
           "Subject: Our offer\nContent-Type: text/plain\n\n" +
           original_body + "--r--\n";
  };
  // Puts the large part first. The notice speaks only of "the recipient", and the address and
  // status code stand in the report after it, so a reader that gave up after a fixed number of
  // bytes of the whole message would miss them.
  const auto notice_first = [](const std::string& notice_html) {
    return "From: postmaster@outlook.example\nTo: sender@example.test\nSubject: Undeliverable: Our offer\n"
           "Message-ID: <large-4@outlook.example>\nMIME-Version: 1.0\n"
           "Content-Type: multipart/report; report-type=delivery-status; boundary=\"n\"\n\n"
           "--n\nContent-Type: text/html\n\n<p>Your message to the recipient could not be delivered.</p>\n" +
           notice_html +
           "--n\nContent-Type: message/delivery-status\n\nReporting-MTA: dns; outlook.example\n\n"
           "Final-Recipient: rfc822; left@client.example\nAction: failed\nStatus: 5.1.1\n--n--\n";
  };
  // Has no MIME parts at all: the failed address and the reason stand at the top of a single plain
  // body, and the growing text follows them.
  const auto transcript = [](const std::string& rest) {
    return "From: Mail Delivery System <mailer-daemon@relay.example.org>\nTo: sender@example.test\n"
           "Subject: Mail delivery failed: returning message to sender\nMessage-ID: <large-2@relay.example.org>\n\n"
           "This message was created automatically by mail delivery software.\n\n"
           "A message that you sent could not be delivered to <full.box@client.example>:\n"
           "mailbox full, quota exceeded\n\n" +
           rest;
  };
  // Grows the quote in both alternatives, marked by `> ` in the plain text and by `blockquote` in
  // the HTML. The person's own sentence comes before the quote in each.
  const auto quoting_reply = [](const std::string& quoted, const std::string& quoted_html) {
    return "From: Priya Raman <priya@client.example>\nTo: sender@example.test\nSubject: Re: Our offer\n"
           "Message-ID: <large-3@client.example>\nMIME-Version: 1.0\n"
           "Content-Type: multipart/alternative; boundary=\"a\"\n\n"
           "--a\nContent-Type: text/plain; charset=utf-8\n\nThanks, let's talk on Thursday.\n\nOn Monday you wrote:\n" +
           quoted + "\n--a\nContent-Type: text/html; charset=utf-8\n\n<p>Thanks, let's talk on Thursday.</p><blockquote>" +
           quoted_html + "</blockquote>\n--a--\n";
  };
  const std::string brochure = "Hello, here is the whole brochure once more, 421 pages of it.\n";
  // HTML for the notice, so the text reader has to deal with markup in bulk as well as with plain
  // lines.
  const std::string styled = "<div style=\"font-family: Segoe UI; color: #333\">Delivery details follow</div>\n";
  const std::string session = "Transcript of the session with a lot of detail in it\n";
  const std::string quote = "> Hello Priya, this is what we talked about last week\n";
  const std::string quote_html = "<div>Hello Priya, this is what we talked about last week</div>\n";
  // Pairs two messages that differ only in how often a line is repeated. `bounce` tells which scan
  // must give an event; the other one must give none.
  struct Case {
    const char* name;
    std::string short_form;
    std::string large_form;
    bool bounce;
  };
  // The short forms use about 4 KiB of filler, the large ones 3 or 6 MiB. The reply holds its
  // filler twice, once per alternative, so its large form is about 6 MiB as well.
  const Case cases[] = {
      {"a bounce that returns a large original", returned_original(lines(brochure, 4 << 10)),
       returned_original(lines(brochure, 6 << 20)), true},
      {"a bounce whose large notice comes before its report", notice_first(lines(styled, 4 << 10)),
       notice_first(lines(styled, 3 << 20)), true},
      {"a failure notice with a long transcript", transcript(lines(session, 4 << 10)),
       transcript(lines(session, 3 << 20)), true},
      {"a reply quoting a long thread", quoting_reply(lines(quote, 4 << 10), lines(quote_html, 4 << 10)),
       quoting_reply(lines(quote, 3 << 20), lines(quote_html, 3 << 20)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same uid goes into all four calls because it becomes part of the event; different uids
    // would make the comparison of the JSON below fail.
    const auto short_bounce = read_bounce_event(7, c.short_form, own);
    const auto short_reply = read_reply_event(7, c.short_form, own);
    const auto large_bounce = read_bounce_event(7, c.large_form, own);
    const auto large_reply = read_reply_event(7, c.large_form, own);
    // The short form is checked first, as the reference: if it gave the wrong kind of event,
    // agreement with the large form would mean nothing. These are ASSERTs because the events are
    // dereferenced next.
    ASSERT_EQ(short_bounce.has_value(), c.bounce);
    ASSERT_EQ(short_reply.has_value(), !c.bounce);
    ASSERT_EQ(large_bounce.has_value(), c.bounce);
    ASSERT_EQ(large_reply.has_value(), !c.bounce);
    // Comparing the JSON covers each serialised field in one go, the diagnostic and the preview
    // included, so filler that leaked into either and changed it would show up here.
    if (c.bounce)
      EXPECT_EQ(large_bounce->to_json().dump(), short_bounce->to_json().dump());
    else
      EXPECT_EQ(large_reply->to_json().dump(), short_reply->to_json().dump());
  }
}

}  // namespace
}  // namespace velmora::mailbox
