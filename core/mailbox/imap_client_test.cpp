/*
 * Runs ImapClient against scripted server bytes and checks its results and the exact bytes it
 * writes. Each test gives a FakeImapTransport the server's answers in advance, puts a client on it
 * and calls read_greeting() before any command, because the greeting stands first in the script.
 * The tags in the script have to match the client's own numbering: A1 for the first command, A2
 * for the next. Results behave like std::expected, so a plain truth test asks only whether the
 * call succeeded, and error() gives the text.
 */
#include "core/mailbox/imap_client.h"

#include <gtest/gtest.h>

#include "core/mailbox/fake_imap_transport.h"

namespace velmora::mailbox {
namespace {

constexpr const char* greeting = "* OK [CAPABILITY IMAP4rev1] ready\r\n";

TEST(ImapClient, LogsInWithQuotedStringsEscapingQuotesAndBackslashes) {
  FakeImapTransport transport(std::string(greeting) + "A1 OK Logged in\r\n");
  ImapClient client(transport);
  // Compares the value, not just success: an OK greeting gives false, meaning that a LOGIN is
  // still needed. ASSERT_TRUE on the same call passes in other tests because an expected that
  // holds a value tests true, even when that value is false.
  ASSERT_EQ(client.read_greeting(), false);
  ASSERT_TRUE(client.login("sender@example.test", "s3cret \"quoted\" \\pass"));
  EXPECT_EQ(transport.written(), "A1 LOGIN \"sender@example.test\" \"s3cret \\\"quoted\\\" \\\\pass\"\r\n");
}

// The letter after the p takes two bytes in UTF-8, so eight letters make {9}: a literal is counted
// in bytes. The "+ OK" line in the script is the server's permission to send them, and the closing
// CRLF comes after the literal and is not part of its count.
TEST(ImapClient, SendsEightBitPasswordsAsLiteralsAfterTheContinuation) {
  const std::string password = "p\xC3\xA4sswort";  // 9 bytes
  FakeImapTransport transport(std::string(greeting) + "+ OK\r\nA1 OK Logged in\r\n");
  ImapClient client(transport);
  ASSERT_TRUE(client.read_greeting());
  ASSERT_TRUE(client.login("user", password));
  EXPECT_EQ(transport.written(), "A1 LOGIN \"user\" {9}\r\n" + password + "\r\n");
}

TEST(ImapClient, SendsLineBreaksAndEmptyValuesSafely) {
  FakeImapTransport transport(std::string(greeting) + "+ go\r\nA1 OK\r\n");
  ImapClient client(transport);
  ASSERT_TRUE(client.read_greeting());
  // Inside quotes the CRLF would end the command and turn the rest into a second one. As a literal
  // it is plain data of 18 bytes (1 + 2 + 15). The empty password goes out as an empty quoted
  // string, so the script needs just one continuation line.
  ASSERT_TRUE(client.login("a\r\nA2 DELETE INBOX", ""));
  EXPECT_EQ(transport.written(), "A1 LOGIN {18}\r\na\r\nA2 DELETE INBOX \"\"\r\n");
}

TEST(ImapClient, StopsWhenTheServerRefusesALiteral) {
  // The tagged NO arrives where a "+" line is awaited, and login() has to take it as the final
  // answer to the command instead of waiting on.
  FakeImapTransport transport(std::string(greeting) + "A1 NO [AUTHENTICATIONFAILED] no literals here\r\n");
  ImapClient client(transport);
  ASSERT_TRUE(client.read_greeting());
  auto login = client.login("user", "\xC3\xA4");
  ASSERT_FALSE(login);
  EXPECT_EQ(login.error(), "NO [AUTHENTICATIONFAILED] no literals here");
  EXPECT_EQ(transport.written(), "A1 LOGIN \"user\" {2}\r\n");  // the secret itself was never sent
}

TEST(ImapClient, ReportsTheServersRefusal) {
  FakeImapTransport transport(std::string(greeting) + "A1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n");
  ImapClient client(transport);
  ASSERT_TRUE(client.read_greeting());
  auto login = client.login("user", "wrong");
  ASSERT_FALSE(login);
  EXPECT_EQ(login.error(), "NO [AUTHENTICATIONFAILED] Authentication failed.");
}

TEST(ImapClient, ReadsGreetings) {
  struct Case {
    std::string bytes;
    std::expected<bool, std::string> expected;
  };
  // The value separates the two accepted greetings: true for PREAUTH, where the user is logged in
  // already. BYE keeps the server's words in the error, a tagged line and an untagged NO share one
  // text, and an empty script reads as a closed connection.
  const Case cases[] = {
      {"* OK hello\r\n", false},
      {"* PREAUTH already logged in\r\n", true},
      {"* BYE too many connections\r\n", std::unexpected("the IMAP server refused the session: BYE too many connections")},
      {"A1 OK what\r\n", std::unexpected("the IMAP server sent an unexpected greeting")},
      {"* NO hmm\r\n", std::unexpected("the IMAP server sent an unexpected greeting")},
      {"", std::unexpected("the IMAP server closed the connection")},
  };
  for (const auto& c : cases) {
    FakeImapTransport transport(c.bytes);
    ImapClient client(transport);
    EXPECT_EQ(client.read_greeting(), c.expected) << c.bytes;
  }
}

TEST(ImapClient, ExaminesAndReportsTheLastExistsCount) {
  FakeImapTransport transport(std::string(greeting) +
                              "* FLAGS (\\Seen)\r\n* 3 EXISTS\r\n* 24 EXISTS\r\n* OK [UIDNEXT 25] next\r\n"
                              "A1 OK [READ-ONLY] Examine completed\r\n");
  ImapClient client(transport);
  ASSERT_TRUE(client.read_greeting());
  // The count 3 comes first and 24 replaces it: a server may report the size again before the
  // tagged line, and the latest report is the valid one.
  EXPECT_EQ(client.examine("INBOX"), 24u);
  EXPECT_EQ(transport.written(), "A1 EXAMINE \"INBOX\"\r\n");
}

TEST(ImapClient, ExamineFailures) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  // A tagged OK with no EXISTS before it is an error and not a count of 0, so an empty mailbox and
  // an unreported one stay distinct. BYE ends the wait although no tagged line follows it.
  const Case cases[] = {
      {"A1 NO Mailbox doesn't exist: INBOX\r\n", "NO Mailbox doesn't exist: INBOX"},
      {"A1 OK [READ-ONLY] done\r\n", "the IMAP server did not report how many messages the mailbox holds"},
      {"* BYE server shutting down\r\n", "the IMAP server ended the session: BYE server shutting down"},
  };
  for (const auto& c : cases) {
    FakeImapTransport transport(std::string(greeting) + c.bytes);
    ImapClient client(transport);
    ASSERT_TRUE(client.read_greeting());
    auto exists = client.examine("INBOX");
    ASSERT_FALSE(exists) << c.bytes;
    EXPECT_EQ(exists.error(), c.error);
  }
}

TEST(ImapClient, FetchCollectsEveryFetchResponseAndIgnoresTagLookalikesInLiterals) {
  // The body holds lines that look like the tagged completion and an EXISTS response. Only the
  // byte count of the literal separates them from real ones, so the marker is computed from
  // body.size().
  const std::string body = "Subject: x\r\n\r\nA1 OK FETCH completed\r\n* 99 EXISTS\r\n";
  FakeImapTransport transport(std::string(greeting) + "* 1 FETCH (UID 10 RFC822 {" + std::to_string(body.size()) +
                                  "}\r\n" + body + ")\r\n" +
                                  "* 5 EXISTS\r\n"
                                  "B7 OK not our tag\r\n"
                                  "* 2 FETCH (RFC822 NIL UID 11)\r\n"
                                  "* 3 FETCH (FLAGS (\\Seen))\r\n"
                                  "A1 OK Fetch completed\r\n");
  ImapClient client(transport);
  ASSERT_TRUE(client.read_greeting());
  std::vector<FetchedMessage> messages;
  // Three FETCH responses meet the limit of 3 exactly; the EXISTS line and the line with the
  // foreign tag B7 between them are skipped. The callback gets a non-const reference and may move
  // the message away.
  auto done = client.fetch("1:3", "(UID RFC822)", 3, [&](FetchedMessage& m) { messages.push_back(std::move(m)); });
  ASSERT_TRUE(done) << done.error();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].uid, 10u);
  EXPECT_EQ(messages[0].rfc822, body);
  EXPECT_EQ(messages[1].uid, 11u);
  EXPECT_FALSE(messages[1].rfc822);
  // A FETCH with nothing but flags reaches the callback too, so a caller has to expect messages
  // without a uid.
  EXPECT_FALSE(messages[2].uid);
  EXPECT_EQ(transport.written(), "A1 FETCH 1:3 (UID RFC822)\r\n");
}

TEST(ImapClient, FetchFailures) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  // The first literal announces 100 bytes and stops after 5. In the fourth script the message is
  // complete, yet without the tagged line the fetch still fails. The last one brings a body for
  // message 2 after the one for message 1, against a limit of 1.
  const Case cases[] = {
      {"* 1 FETCH (UID 10 RFC822 {100}\r\nshort", "the IMAP server closed the connection in the middle of a literal"},
      {"* 1 FETCH (UID x)\r\nA1 OK\r\n", "the IMAP server sent a malformed FETCH response"},
      {"A1 BAD Error in IMAP command FETCH: Invalid messageset\r\n",
       "BAD Error in IMAP command FETCH: Invalid messageset"},
      {"* 1 FETCH (UID 1 RFC822 NIL)\r\n", "the IMAP server closed the connection"},
      {"* 1 FETCH (UID 1 RFC822 {1}\r\na)\r\n* 1 FETCH (FLAGS ())\r\n* 2 FETCH (UID 2 RFC822 {1}\r\nb)\r\nA1 OK\r\n",
       "the IMAP server sent more messages than were asked for"},
  };
  for (const auto& c : cases) {
    FakeImapTransport transport(std::string(greeting) + c.bytes);
    ImapClient client(transport);
    ASSERT_TRUE(client.read_greeting());
    auto done = client.fetch("1:1", "(UID RFC822)", 1, [](FetchedMessage&) {});
    ASSERT_FALSE(done) << c.bytes;
    EXPECT_EQ(done.error(), c.error);
  }
}

TEST(ImapClient, NumbersItsCommandsAndLogsOut) {
  FakeImapTransport transport(std::string(greeting) +
                              "A1 OK\r\n* 0 EXISTS\r\nA2 OK\r\n* BYE Logging out\r\nA3 OK Logout completed\r\n");
  ImapClient client(transport);
  ASSERT_TRUE(client.read_greeting());
  ASSERT_TRUE(client.login("u", "p"));
  ASSERT_EQ(client.examine("INBOX"), 0u);
  // BYE is a normal part of logging out, while the same response during EXAMINE is an error.
  EXPECT_TRUE(client.logout());
  EXPECT_EQ(transport.written(), "A1 LOGIN \"u\" \"p\"\r\nA2 EXAMINE \"INBOX\"\r\nA3 LOGOUT\r\n");
}

TEST(ImapClient, SendsLogoutWithoutReadingItsAnswer) {
  // The server's BYE and tagged answer stay unread: the caller closes the connection instead.
  FakeImapTransport transport(std::string(greeting) + "A1 OK\r\n* BYE Logging out\r\nA2 OK Logout completed\r\n");
  ImapClient client(transport);
  ASSERT_TRUE(client.read_greeting());
  ASSERT_TRUE(client.login("u", "p"));
  // Taken after the login, so an unchanged count further down shows that send_logout() read
  // nothing.
  const std::size_t unread = transport.unread();
  EXPECT_TRUE(client.send_logout());
  EXPECT_EQ(transport.written(), "A1 LOGIN \"u\" \"p\"\r\nA2 LOGOUT\r\n");
  EXPECT_EQ(transport.unread(), unread);

  FakeImapTransport refusing(greeting);
  refusing.fail_writes("the IMAP server did not accept data within 5 seconds");
  ImapClient closing(refusing);
  // fail_writes() leaves reading alone: the greeting still arrives and the failure first shows
  // when LOGOUT is written.
  ASSERT_TRUE(closing.read_greeting());
  EXPECT_EQ(closing.send_logout().error(), "the IMAP server did not accept data within 5 seconds");
}

TEST(ImapClient, ReportsWriteFailures) {
  FakeImapTransport transport(greeting);
  transport.fail_writes("the IMAP server did not accept data within 5 seconds");
  ImapClient client(transport);
  ASSERT_TRUE(client.read_greeting());
  // The transport's own text comes back from login() unchanged, without waiting for an answer that
  // the script does not hold.
  EXPECT_EQ(client.login("u", "p").error(), "the IMAP server did not accept data within 5 seconds");
}

}  // namespace
}  // namespace velmora::mailbox
