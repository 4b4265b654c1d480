// The connection test and both scans against a real IMAP server: dovecot on loopback with a test
// CA, started by tests/peers/imap-peer.sh for this test binary.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "core/mail/smtp_password_store.h"
#include "core/mailbox/bounce_scan.h"
#include "core/mailbox/command_test_support.h"
#include "core/mailbox/imap_connection_test.h"
#include "core/mailbox/mailbox_test_support.h"
#include "core/mailbox/reply_scan.h"
#include "core/mailbox/tcp_socket.h"
#include "core/mailbox/test_tls_server.h"
#include "core/mailbox/tls_connection.h"
#include "core/platform/memory_credential_store.h"

namespace velmora::mailbox {
namespace {

namespace fs = std::filesystem;
using velmora::commands::Json;
using testing::SilentServer;

// The value holds double quotes and a backslash, both of which an IMAP quoted string has to
// escape, so every login as this user also checks the escaping.
const std::string sender_password = "s3cret \"quoted\" \\pass";

// Starts dovecot once for the whole binary and stops it by PID at the end.
class DovecotPeer : public ::testing::Environment {
 public:
  // Static, so that the free helpers and the tests can read it without the environment object. It
  // is filled in SetUp and is empty until then.
  static inline fs::path dir;
  // Zero means "not known yet" here, and SetUp refuses to go on with it. config() in turn uses
  // zero to mean "take this port", so a real value can't be zero.
  static inline std::uint16_t port = 0;

  // Runs before the first test. A fatal failure here makes googletest skip the tests instead of
  // running them against a server that isn't there.
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/velmora-imap-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    const std::string script = std::string(VELMORA_SOURCE_DIR) + "/tests/peers/imap-peer.sh";
    // std::system waits for the script to end, so the script has to leave the server running
    // behind it and report with exit status 0 that it is up.
    ASSERT_EQ(std::system(("bash '" + script + "' start '" + dir.string() + "'").c_str()), 0)
        << "the IMAP peer did not start (see " << dir << ")";
    // Each line is KEY=value, cut at the first "=", so a value may itself hold that sign. Lines
    // without one, and keys not asked for below, are skipped.
    std::ifstream env(dir / "ports.env");
    std::string line;
    while (std::getline(env, line)) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "VELMORA_IMAP_PORT") port = static_cast<std::uint16_t>(std::stoi(value));
      // This variable is what makes the client accept the test CA: without it, the same server is
      // refused for having no trusted issuer. The final 1 replaces a value inherited from the
      // shell.
      if (key == "VELMORA_IMAP_CA_FILE") ::setenv("VELMORA_TEST_CA_FILE", value.c_str(), 1);
    }
    // A ports.env that can't be opened simply yields no lines, so this check catches the missing
    // file as well as a missing port entry.
    ASSERT_NE(port, 0);
  }

  // How many lines of the server's log hold `text`.
  static std::size_t log_count(const std::string& text) {
    // The log is opened anew on each call so that lines added since the last call are seen. The
    // count covers the whole run, so callers compare a count taken before with one taken after.
    std::ifstream log(dir / "dovecot/dovecot.log");
    std::size_t count = 0;
    for (std::string line; std::getline(log, line);)
      if (line.find(text) != std::string::npos) ++count;
    return count;
  }

  // The server is stopped before its directory is removed, since its log and mailboxes live there.
  // The error_code form of remove_all keeps a failed clean-up from throwing.
  void TearDown() override {
    const std::string script = std::string(VELMORA_SOURCE_DIR) + "/tests/peers/imap-peer.sh";
    std::system(("bash '" + script + "' stop '" + dir.string() + "'").c_str());
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

// Registered while statics are initialised, which is before the tests are run. googletest owns the
// object and deletes it, so nothing here may. The variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const peer = ::testing::AddGlobalTestEnvironment(new DovecotPeer);

// Builds the settings for one login. DovecotPeer::port is read at the time of the call, so this
// must be called from inside a test and not from a static initialiser. config("a") goes to
// dovecot, while config("a", 993) keeps 993.
ImapConfiguration config(const std::string& username, std::uint16_t port = 0, const std::string& host = "127.0.0.1") {
  ImapConfiguration c;
  c.host = host;
  c.port = port ? port : DovecotPeer::port;
  c.username = username;
  c.timeout_seconds = 0;  // held at 5 s
  return c;
}

// Takes a snapshot of one user's mail as "cur/name" and "new/name". The folder is part of each
// entry, so a message moved from new to cur shows up as a change, just like a changed flag suffix.
// `user` is the home directory's name, such as "sender", not the address.
std::set<std::string> maildir_names(const std::string& user) {
  std::set<std::string> names;
  for (const char* sub : {"cur", "new"})
    for (const auto& entry : fs::directory_iterator(DovecotPeer::dir / "dovecot/home" / user / "Maildir" / sub))
      names.insert(std::string(sub) + "/" + entry.path().filename().string());
  return names;
}

// Built from the peer's directory and not read from the environment, because some tests change or
// unset the variable and need this path to put it back.
std::string ca_file() { return (DovecotPeer::dir / "pki/ca.crt").string(); }

TEST(DovecotConnectionTest, ReportsTheInboxCountWithQuotedAndLiteralPasswords) {
  // The blanks around the user name are deliberate: the login can only match the account if they
  // are trimmed first.
  auto quoted = run_imap_connection_test(config(" sender@example.test "), sender_password);
  ASSERT_TRUE(quoted) << quoted.error();
  EXPECT_TRUE(quoted->success);
  EXPECT_EQ(quoted->message, "Mailbox sync connected automatically using the saved account credential.");
  EXPECT_EQ(quoted->mailbox, "INBOX");
  EXPECT_EQ(quoted->message_count, 24u);

  // The two passwords differ by a single extra "r" before the second accented letter. Both hold
  // bytes above 127, which a quoted string can't carry, so they take the literal form.
  auto literal = run_imap_connection_test(config("literal@example.test"), "p\xC3\xA4sswr\xC3\xB6rd-\xC3\xBC");
  ASSERT_FALSE(literal);  // a different 8-bit password is refused...
  EXPECT_EQ(literal.error(), "IMAP authentication failed: NO [AUTHENTICATIONFAILED] Authentication failed.");
  auto right = run_imap_connection_test(config("literal@example.test"), "p\xC3\xA4ssw\xC3\xB6rd-\xC3\xBC");
  ASSERT_TRUE(right) << right.error();  // ...and the right one, sent as a literal, accepted
  EXPECT_EQ(right->message_count, 24u);
}

TEST(DovecotConnectionTest, VerifiesTheTrimmedHostName) {
  auto result = run_imap_connection_test(config("sender@example.test", 0, "  localhost \t"), sender_password);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->message_count, 24u);
}

TEST(DovecotConnectionTest, EmptyInbox) {
  // An inbox without messages is a success with a count of zero, not an error. The scans below are
  // compared as whole JSON texts, which fixes the order of the keys and an empty array, not null,
  // for the events.
  auto test = run_imap_connection_test(config("empty@example.test"), "empty-pass");
  ASSERT_TRUE(test) << test.error();
  EXPECT_TRUE(test->success);
  EXPECT_EQ(test->message_count, 0u);

  auto bounces = run_bounce_scan(config("empty@example.test"), "empty-pass", 50);
  ASSERT_TRUE(bounces) << bounces.error();
  EXPECT_EQ(bounces->to_json().dump(), R"({"success":true,"message":"Mailbox scan completed. INBOX is empty.","scannedMessages":0,"bounceEvents":[]})");
  auto replies = run_reply_scan(config("empty@example.test"), "empty-pass", 50);
  ASSERT_TRUE(replies) << replies.error();
  EXPECT_EQ(replies->to_json().dump(), R"({"success":true,"message":"Reply scan completed. INBOX is empty.","scannedMessages":0,"replyEvents":[]})");
}

TEST(DovecotFailures, EachStepGivesItsOwnText) {
  std::uint16_t closed_port;
  {
    // Used only to obtain a port number. The inner block ends the server's life before the cases
    // below use that port.
    SilentServer probe(SilentServer::Mode::silent_tcp);
    closed_port = probe.port();
  }  // closed again: nothing listens there now

  struct Case {
    const char* name;
    ImapConfiguration configuration;
    std::string password;
    std::string error;  // a prefix when it ends with "…"
  };
  // The cases fail at different stages: at login, while connecting, while resolving the name, and
  // on values that are refused as blank or empty. Names under .invalid are reserved and never
  // resolve.
  const Case cases[] = {
      {"wrong password", config("sender@example.test"), "wrong",
       "IMAP authentication failed: NO [AUTHENTICATIONFAILED] Authentication failed."},
      {"unknown user", config("nobody@example.test"), "x",
       "IMAP authentication failed: NO [AUTHENTICATIONFAILED] Authentication failed."},
      {"closed port", config("sender@example.test", closed_port), sender_password,
       "Could not connect to the IMAP server: Connection refused"},
      {"unresolvable host", config("sender@example.test", 993, "no-such-host.invalid"), sender_password,
       "Could not resolve the IMAP server address: …"},
      {"blank host", config("sender@example.test", 993, " "), sender_password, "IMAP host is required."},
      {"empty password", config("sender@example.test"), "", "The saved account credential is empty."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs each case through the connection test and then through a bounce scan, because both must
    // report the same text for the same failure.
    for (int which = 0; which < 2; ++which) {
      const auto error = which == 0 ? run_imap_connection_test(c.configuration, c.password).error()
                                    : run_bounce_scan(c.configuration, c.password, 10).error();
      // The end of the resolver's message differs between systems, so only the part before the
      // ellipsis is compared. That character takes three bytes in UTF-8, hence the 3 cut off the
      // end.
      if (c.error.ends_with("…"))
        EXPECT_TRUE(error.starts_with(c.error.substr(0, c.error.size() - 3))) << error;
      else
        EXPECT_EQ(error, c.error);
    }
  }
}

TEST(DovecotFailures, UntrustedAndMisnamedCertificatesAreRefused) {
  // Without the test CA, the server's certificate has no trusted issuer.
  ::unsetenv("VELMORA_TEST_CA_FILE");
  // The result is kept and the variable restored before anything is asserted. A failed ASSERT
  // leaves the test at once, and later tests would then run without the CA.
  auto untrusted = run_imap_connection_test(config("sender@example.test"), sender_password);
  ::setenv("VELMORA_TEST_CA_FILE", ca_file().c_str(), 1);
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error(),
            "Could not establish the IMAP TLS session: certificate verify failed: unable to get local issuer certificate");

  // A certificate from the trusted CA, but for another name.
  SilentServer other(SilentServer::Mode::tls_then_silent, (DovecotPeer::dir / "pki/other.crt").string(),
                     (DovecotPeer::dir / "pki/other.key").string());
  auto misnamed = run_bounce_scan(config("sender@example.test", other.port()), sender_password, 5);
  ASSERT_FALSE(misnamed);
  EXPECT_EQ(misnamed.error(), "Could not establish the IMAP TLS session: certificate verify failed: IP address mismatch");
}

TEST(DovecotFailures, TheExtraCaFileIsReadAgainWhenItChanges) {
  // A private copy whose contents can be swapped and deleted while the CA file used by the other
  // tests stays as it is.
  const fs::path changing = DovecotPeer::dir / "pki/changing-ca.crt";
  fs::copy_file(ca_file(), changing, fs::copy_options::overwrite_existing);
  ::setenv("VELMORA_TEST_CA_FILE", changing.c_str(), 1);
  // The destructor puts the variable back however the test ends, also when an ASSERT returns
  // early.
  struct Restore {
    ~Restore() { ::setenv("VELMORA_TEST_CA_FILE", ca_file().c_str(), 1); }
  } restore;

  ASSERT_TRUE(run_imap_connection_test(config("sender@example.test"), sender_password));
  // Asked for twice with the file unchanged, the connector must give the same context, so it isn't
  // built again for each connection.
  auto kept = TlsConnector::shared();
  ASSERT_TRUE(kept);
  EXPECT_EQ(TlsConnector::shared()->context(), kept->context());  // one context while nothing changed

  // The same file name, now holding a certificate that issued nothing the server shows.
  fs::copy_file(DovecotPeer::dir / "pki/other.crt", changing, fs::copy_options::overwrite_existing);
  // Only the file's contents changed, not the path in the variable. A connector remembered by path
  // alone would still accept the server here.
  auto untrusted = run_bounce_scan(config("sender@example.test"), sender_password, 5);
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error(),
            "Could not establish the IMAP TLS session: certificate verify failed: unable to get local issuer certificate");

  // Gone: the connector cannot be made, each time it is asked for.
  fs::remove(changing);
  // Tried twice so that a failure is neither remembered as a success nor answered with the
  // connector made earlier.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto missing = run_reply_scan(config("sender@example.test"), sender_password, 5);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Could not create the IMAP TLS connector: could not load the extra CA file " +
                                            changing.string() + ": "))
        << missing.error();
  }

  // Back again: trusted again.
  fs::copy_file(ca_file(), changing, fs::copy_options::overwrite_existing);
  // Once the file is back, the same process must connect again: the earlier failures leave nothing
  // behind that needs a restart.
  EXPECT_TRUE(run_bounce_scan(config("sender@example.test"), sender_password, 5));
  EXPECT_NE(TlsConnector::shared()->context(), nullptr);
}

TEST(DovecotFailures, SilentServersTimeOutAfterTheLimit) {
  struct Case {
    SilentServer::Mode mode;
    std::string error;
  };
  // The point at which the server falls silent decides the text. With no TLS answer the handshake
  // times out; after a finished handshake, the wait for the login does.
  const Case cases[] = {
      {SilentServer::Mode::silent_tcp,
       "Could not establish the IMAP TLS session: the IMAP server did not answer within 5 seconds"},
      {SilentServer::Mode::tls_then_silent, "IMAP authentication failed: the IMAP server did not answer within 5 seconds"},
  };
  for (const auto& c : cases) {
    // The server gets the regular test certificate so that the TLS case passes verification and
    // really reaches the login step.
    SilentServer server(c.mode, (DovecotPeer::dir / "pki/server.crt").string(),
                        (DovecotPeer::dir / "pki/server.key").string());
    // The steady clock isn't moved by changes to the system time, which could otherwise distort
    // the measured wait.
    const auto start = std::chrono::steady_clock::now();
    auto result = run_imap_connection_test(config("sender@example.test", server.port()), sender_password);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    // The limit is 5000 ms and 100 ms are allowed for timer rounding. There is no upper bound, so
    // a slow machine doesn't fail the test.
    EXPECT_GE(elapsed, std::chrono::milliseconds(4900));  // timeoutSeconds 0 runs with 5 s
  }
}

// Loads the fixture messages once for the suite. The tests share them through a static pointer and
// must not change them; it is null outside the suite's run.
class DovecotScans : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { corpus_ = new std::vector<testing::CorpusMessage>(testing::load_corpus()); }
  static void TearDownTestSuite() { delete corpus_; }
  static std::vector<testing::CorpusMessage>* corpus_;
};
std::vector<testing::CorpusMessage>* DovecotScans::corpus_ = nullptr;

TEST_F(DovecotScans, ScansMatchTheRulesOverTheCorpusAndChangeNoFlag) {
  // Taken before the scans, to be compared with a second snapshot at the end. The message checked
  // below already carries the flags F and S, so the comparison can show a lost flag as well as a
  // gained one.
  const auto before = maildir_names("sender");
  ASSERT_EQ(before.size(), 24u);
  ASSERT_TRUE(before.count("cur/1700000019.M19P19.velmora:2,FS"));

  // The mixed-case user name must give the same events as the rules give for the lower-case
  // address below, including the address inside the event ids.
  auto bounces = run_bounce_scan(config("Sender@Example.TEST"), sender_password, 50);
  ASSERT_TRUE(bounces) << bounces.error();
  auto replies = run_reply_scan(config("Sender@Example.TEST"), sender_password, 50);
  ASSERT_TRUE(replies) << replies.error();

  // Every message was read over IMAP (the server sends CRLF line ends) and gave the same events
  // as the rules give for the fixture files themselves.
  std::vector<velmora::commands::MailboxBounceEvent> expected_bounces;
  std::vector<velmora::commands::MailboxReplyEvent> expected_replies;
  // Each fixture passes through both rule readers, and a reader that finds nothing adds nothing.
  // With 7 bounces and 13 replies among 24 messages, at least 4 messages give no event. The order
  // is kept, so the lists can be compared index by index.
  for (const auto& m : *corpus_) {
    if (auto e = read_bounce_event(m.uid, m.bytes, "sender@example.test")) expected_bounces.push_back(*e);
    if (auto e = read_reply_event(m.uid, m.bytes, "sender@example.test")) expected_replies.push_back(*e);
  }
  EXPECT_EQ(bounces->scanned_messages, 24u);
  EXPECT_EQ(bounces->message,
            "Mailbox scan completed. 24 recent messages were inspected and 7 bounce events were identified.");
  // The sizes must match before the loop, which indexes both lists by the length of the expected
  // one.
  ASSERT_EQ(bounces->bounce_events.size(), expected_bounces.size());
  for (std::size_t i = 0; i < expected_bounces.size(); ++i)
    EXPECT_EQ(bounces->bounce_events[i].to_json(), expected_bounces[i].to_json());

  EXPECT_EQ(replies->scanned_messages, 24u);
  EXPECT_EQ(replies->message,
            "Reply scan completed. 24 recent messages were inspected and 13 reply events were identified.");
  ASSERT_EQ(replies->reply_events.size(), expected_replies.size());
  for (std::size_t i = 0; i < expected_replies.size(); ++i)
    EXPECT_EQ(replies->reply_events[i].to_json(), expected_replies[i].to_json());

  // Read-only: no message gained or lost a flag (Maildir keeps the flags in the file names).
  EXPECT_EQ(maildir_names("sender"), before);
}

TEST_F(DovecotScans, TwoScansGiveTheSameEventIds) {
  auto first = run_bounce_scan(config("sender@example.test"), sender_password, 100);
  auto second = run_bounce_scan(config("sender@example.test"), sender_password, 100);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->bounce_events.size(), second->bounce_events.size());
  for (std::size_t i = 0; i < first->bounce_events.size(); ++i)
    EXPECT_EQ(first->bounce_events[i].event_id, second->bounce_events[i].event_id);
  // Pins the form of one id: the account, 20, and an address, joined by colons. Nothing in it may
  // depend on when the scan ran, or a repeated scan would report known events as new ones.
  EXPECT_TRUE(std::any_of(first->bounce_events.begin(), first->bounce_events.end(), [](const auto& e) {
    return e.event_id == "sender@example.test:20:gone@old-company.example";
  }));
}

TEST_F(DovecotScans, OnlyTheNewestMessagesAreFetched) {
  struct Case {
    std::uint32_t max_messages;
    std::uint32_t scanned;
    // With UIDs 1 to 60, a window of 50 reaches from 11 to 60, since 60 - 50 + 1 = 11. A request
    // for 0 is raised to 1 and reads only UID 60, while 500 is more than the mailbox holds and
    // reads all 60.
    std::uint32_t lowest_uid;
  };
  // 60 messages; every tenth is a bounce and every other message a reply.
  const Case cases[] = {{50, 50, 11}, {0, 1, 60}, {1, 1, 60}, {500, 60, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max_messages);
    auto bounces = run_bounce_scan(config("bulk@example.test"), "bulk-pass", c.max_messages);
    auto replies = run_reply_scan(config("bulk@example.test"), "bulk-pass", c.max_messages);
    ASSERT_TRUE(bounces) << bounces.error();
    ASSERT_TRUE(replies) << replies.error();
    EXPECT_EQ(bounces->scanned_messages, c.scanned);
    EXPECT_EQ(replies->scanned_messages, c.scanned);
    // Each message in this mailbox is either a bounce or a reply, so the two lists together must
    // be as long as the window, for example 5 + 45 = 50. A message read but not reported, or
    // reported twice, would upset the sum.
    EXPECT_EQ(bounces->bounce_events.size() + replies->reply_events.size(), c.scanned);
    for (const auto& e : bounces->bounce_events) EXPECT_GE(e.mailbox_uid, c.lowest_uid);
    for (const auto& e : replies->reply_events) EXPECT_GE(e.mailbox_uid, c.lowest_uid);
  }
}

// Scans started together with the same settings share one session: each gets every message and
// the same results as alone; a scan with another password or window never joins.
TEST_F(DovecotScans, ScansStartedTogetherShareOneSessionWithTheSameResults) {
  // Counts the logins over the whole run, including those of earlier tests with this user, so only
  // differences between two calls mean anything.
  const auto logins = [] { return DovecotPeer::log_count("Login: user=<bulk@example.test>"); };
  // The second scan joins while the first has no message yet; a machine slow enough to let the
  // first read a message before the second starts gets another try.
  std::size_t sessions = 0;
  // Only the number of sessions depends on timing and gets up to three tries. The results must be
  // right in every try, whether or not the scans shared a session.
  for (int attempt = 0; attempt < 3 && sessions != 1; ++attempt) {
    const auto before = logins();
    // std::launch::async forces a thread of its own for each scan. The default policy may put the
    // work off until get(), which would run the scans one after the other, and they could never
    // share.
    auto bounces = std::async(std::launch::async, [] { return run_bounce_scan(config("bulk@example.test"), "bulk-pass", 50); });
    auto replies = std::async(std::launch::async, [] { return run_reply_scan(config("bulk@example.test"), "bulk-pass", 50); });
    auto b = bounces.get();
    auto r = replies.get();
    ASSERT_TRUE(b) << b.error();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(b->scanned_messages, 50u);
    EXPECT_EQ(r->scanned_messages, 50u);
    EXPECT_EQ(b->bounce_events.size(), 5u);
    EXPECT_EQ(r->reply_events.size(), 45u);
    // Read after both scans have returned, so a separate login by either of them is already
    // counted.
    sessions = logins() - before;
  }
  EXPECT_EQ(sessions, 1u);

  const auto before = logins();
  auto replies = std::async(std::launch::async, [] { return run_reply_scan(config("bulk@example.test"), "bulk-pass", 50); });
  // Started beside a scan with the right password: it must fail by itself and not receive the
  // results of a session that someone else opened.
  auto wrong = std::async(std::launch::async, [] { return run_reply_scan(config("bulk@example.test"), "wrong-pass", 50); });
  auto fewer = std::async(std::launch::async, [] { return run_reply_scan(config("bulk@example.test"), "bulk-pass", 10); });
  auto r = replies.get();
  auto w = wrong.get();
  auto f = fewer.get();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->scanned_messages, 50u);
  EXPECT_FALSE(w);
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->scanned_messages, 10u);
  EXPECT_EQ(logins() - before, 2u);  // the 50-message scan and the 10-message one; the refused one never logs in
}

// What the server sent in the sessions of `user` that ended since the log had `skip` such lines:
// the bytes ("out=") and the message bodies it fetched ("body_count=").
struct Sent {
  // Totals over the matching log lines, with one line for each ended session.
  std::size_t sessions = 0, bytes = 0, bodies = 0;
};
// Reads the log from the start and passes over the first `skip` matching lines. With `skip` at 3,
// the fourth such line is the first one added up; with 0, `sessions` is the number logged so far,
// which can serve as the next `skip`.
Sent sent_since(const std::string& user, std::size_t skip) {
  Sent sent;
  std::ifstream log(DovecotPeer::dir / "dovecot/dovecot.log");
  const std::string who = "imap(" + user + ")";
  std::size_t index = 0;
  for (std::string line; std::getline(log, line);) {
    // Other lines about the same user carry no byte count and are left out. The blank before
    // "out=" keeps the end of a longer word from matching.
    if (line.find(who) == std::string::npos || line.find(" out=") == std::string::npos) continue;
    if (index++ < skip) continue;
    ++sent.sessions;
    // 5 is the length of " out=", and 11 below is that of "body_count=". std::stoul stops at the
    // first character that isn't a digit, so the rest of the line does no harm. A line without a
    // body count adds no bodies.
    sent.bytes += std::stoul(line.substr(line.find(" out=") + 5));
    if (const auto at = line.find("body_count="); at != std::string::npos) sent.bodies += std::stoul(line.substr(at + 11));
  }
  return sent;
}

// One sync's two scans, together.
struct SyncPass {
  velmora::commands::MailboxBounceScanResult bounces;
  velmora::commands::MailboxReplyScanResult replies;
  Sent sent;
};
// Runs both scans at once over a window of 50 and measures what the server sent for them. It waits
// for the server's log, so passes for one user must run one after another or their sessions would
// be mixed up.
SyncPass sync_pass(const std::string& user, const std::string& password) {
  const std::size_t before = sent_since(user, 0).sessions;
  auto bounces = std::async(std::launch::async, [&] { return run_bounce_scan(config(user), password, 50); });
  auto replies = std::async(std::launch::async, [&] { return run_reply_scan(config(user), password, 50); });
  auto b = bounces.get();
  auto r = replies.get();
  // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value. A failed
  // scan is replaced by an empty result below, so that the caller can go on.
  EXPECT_TRUE(b) << b.error();
  EXPECT_TRUE(r) << r.error();
  SyncPass pass{b ? *b : velmora::commands::MailboxBounceScanResult{}, r ? *r : velmora::commands::MailboxReplyScanResult{}, {}};
  // The server logs a session once the client has gone.
  for (int i = 0; i < 100 && sent_since(user, before).sessions == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The loop above waits up to 2 s and ends at the first logged session. This extra pause gives a
  // second session, opened if the scans didn't share one, time to be logged and counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pass.sent = sent_since(user, before);
  return pass;
}

// Turns either kind of event list into texts in the same order, so that all fields are compared at
// once and a mismatch prints readably.
template <typename Events>
std::vector<std::string> json_of(const Events& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.to_json().dump());
  return out;
}

TEST_F(DovecotScans, NewMailIsDownloadedOnce) {
  // No other test uses this account, so the first pass starts with nothing remembered about it.
  const std::string user = "fresh@example.test", password = "fresh-pass";
  const SyncPass first = sync_pass(user, password);
  EXPECT_EQ(first.bounces.scanned_messages, 50u);
  EXPECT_EQ(first.bounces.bounce_events.size(), 5u);
  EXPECT_EQ(first.replies.reply_events.size(), 45u);
  EXPECT_EQ(first.sent.bodies, 50u) << "the two scans share one read";

  // Nothing new: the window is only listed, and the scans report what they reported.
  const SyncPass idle = sync_pass(user, password);
  // No bodies at all: the events of this pass must come from what the scans remembered of the
  // first one.
  EXPECT_EQ(idle.sent.bodies, 0u);
  EXPECT_LE(idle.sent.bytes, 64u * 1024) << "bytes sent by the server in an idle pass";
  EXPECT_EQ(idle.bounces.message, first.bounces.message);
  EXPECT_EQ(idle.replies.message, first.replies.message);
  EXPECT_EQ(json_of(idle.bounces.bounce_events), json_of(first.bounces.bounce_events));
  EXPECT_EQ(json_of(idle.replies.reply_events), json_of(first.replies.reply_events));

  // A new reply arrives: fetched in the next pass, and never again.
  const std::string reply =
      "From: Newcomer <newcomer@example.org>\r\nTo: fresh@example.test\r\nSubject: Re: Proposal\r\n"
      "Date: Thu, 16 Nov 2023 10:00:00 +0000\r\nMessage-ID: <newcomer-1@example.org>\r\n\r\nYes, let us talk.\r\n";
  const fs::path maildir = DovecotPeer::dir / "dovecot/home/fresh/Maildir";
  {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is renamed. Moving a finished file from tmp to new is the Maildir way of
    // delivery: the server never sees half a message.
    std::ofstream(maildir / "tmp/1800000000.M1P1.velmora", std::ios::binary) << reply;
    fs::rename(maildir / "tmp/1800000000.M1P1.velmora", maildir / "new/1800000000.M1P1.velmora");
  }
  const SyncPass arrived = sync_pass(user, password);
  EXPECT_EQ(arrived.sent.bodies, 1u);
  EXPECT_EQ(arrived.replies.scanned_messages, 50u);
  // The oldest message left the window of 50; the others report as before.
  auto without_oldest = [](auto events) {
    // With the new message the window moves from UIDs 1 to 50 on to 2 to 51, so an event of UID 1
    // may no longer appear. `events` is a copy, and the first pass's results stay whole.
    std::erase_if(events, [](const auto& e) { return e.mailbox_uid == 1; });
    return json_of(events);
  };
  // Guards back() and pop_back() against an empty list. The newest message comes last, so removing
  // the last event leaves the ones known from before.
  ASSERT_FALSE(arrived.replies.reply_events.empty());
  EXPECT_EQ(arrived.replies.reply_events.back().sender_email, "newcomer@example.org");
  auto earlier_replies = arrived.replies.reply_events;
  earlier_replies.pop_back();
  EXPECT_EQ(json_of(earlier_replies), without_oldest(first.replies.reply_events));
  EXPECT_EQ(json_of(arrived.bounces.bounce_events), without_oldest(first.bounces.bounce_events));
  const SyncPass after = sync_pass(user, password);
  EXPECT_EQ(after.sent.bodies, 0u);
  EXPECT_LE(after.sent.bytes, 64u * 1024);
  EXPECT_EQ(json_of(after.replies.reply_events), json_of(arrived.replies.reply_events));
  EXPECT_EQ(json_of(after.bounces.bounce_events), json_of(arrived.bounces.bounce_events));

  // The server numbers the mailbox afresh (a new UIDVALIDITY): every message is fetched again.
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the server takes the time as the new UIDVALIDITY
  // Removes the server's own index and UID list files, whose names start with "dovecot", and
  // leaves the folders with the mail alone. Remembered UIDs then no longer identify the same
  // messages and must not be reused.
  for (const auto& entry : fs::directory_iterator(maildir))
    if (entry.path().filename().string().rfind("dovecot", 0) == 0) fs::remove(entry.path());
  const SyncPass renumbered = sync_pass(user, password);
  EXPECT_EQ(renumbered.sent.bodies, 50u);
  // Only the numbers of events are compared, because the events carry UIDs and ids that the
  // renumbering may change.
  EXPECT_EQ(renumbered.bounces.bounce_events.size(), after.bounces.bounce_events.size());
  EXPECT_EQ(renumbered.replies.reply_events.size(), after.replies.reply_events.size());

  // The same window read by a fresh process (nothing remembered) gives the same reports.
  bounce_scan_memory().forget_all();
  // Each scan has a memory of its own, so both are cleared. The mailbox keeps its numbering this
  // time, which is why the events below are compared in full.
  reply_scan_memory().forget_all();
  const SyncPass again = sync_pass(user, password);
  EXPECT_EQ(again.sent.bodies, 50u);
  EXPECT_EQ(json_of(again.replies.reply_events), json_of(renumbered.replies.reply_events));
  EXPECT_EQ(json_of(again.bounces.bounce_events), json_of(renumbered.bounces.bounce_events));
}

TEST(DovecotCommands, RunWithTheSavedPasswordOfTheNormalisedAccountKey) {
  auto store = std::make_shared<velmora::platform::MemoryCredentialStore>();
  // This store is global to the process and is what the commands read the password from. It is set
  // back to null at the end of the test.
  velmora::platform::set_default_credential_store(store);
  // The IMAP commands find the password in the entry stored under the SMTP service name, filed by
  // the lower-case address.
  ASSERT_TRUE(store->write("com.velmora.desktop.smtp", "sender@example.test", sender_password));
  const Json configuration = {{"host", "127.0.0.1"},
                              {"port", static_cast<unsigned>(DovecotPeer::port)},
                              {"username", "sender@example.test"},
                              {"security", "implicitTls"},
                              {"timeoutSeconds", 10u}};
  // The key has blanks and capitals that the stored entry lacks, so the password is found only if
  // the key is trimmed and lower-cased first.
  const Json args = {{"accountKey", "  Sender@Example.TEST "}, {"configuration", configuration}};

  auto test = testing::call_mailbox_command("test_saved_imap_connection", args);
  ASSERT_TRUE(test.resolved) << test.text;
  EXPECT_EQ(test.text,
            R"({"success":true,"message":"Mailbox sync connected automatically using the saved account credential.","mailbox":"INBOX","messageCount":24})");

  for (const char* command : {"scan_saved_imap_bounces", "scan_saved_imap_replies"}) {
    auto scan = testing::call_mailbox_command(command, args);  // no maxMessages: the newest 50
    ASSERT_TRUE(scan.resolved) << scan.text;
    const Json result = Json::parse(scan.text);
    EXPECT_EQ(result["scannedMessages"], 24) << command;
    EXPECT_TRUE(result.contains("bounceEvents") || result.contains("replyEvents"));
  }

  // A copy, so `args` keeps having no limit of its own.
  Json limited = args;
  limited["maxMessages"] = 3u;
  auto newest = testing::call_mailbox_command("scan_saved_imap_bounces", limited);
  ASSERT_TRUE(newest.resolved) << newest.text;
  const Json result = Json::parse(newest.text);
  EXPECT_EQ(result["scannedMessages"], 3);
  ASSERT_EQ(result["bounceEvents"].size(), 1u);
  // The newest 3 of 24 messages are 22, 23 and 24, so this bounce is the oldest one inside the
  // window. A window one message too short would lose it.
  EXPECT_EQ(result["bounceEvents"][0]["mailboxUid"], 22);
  velmora::platform::set_default_credential_store(nullptr);
}

// The stored password was entered for one IMAP server and user: the saved test and both scans
// refuse any other before a connection is made (an edited IMAP host or user name needs the password
// again), and work with the one it was entered for.
TEST(DovecotCommands, AStoredPasswordOnlyGoesToTheImapServerItWasEnteredFor) {
  auto store = std::make_shared<velmora::platform::MemoryCredentialStore>();
  velmora::platform::set_default_credential_store(store);
  const auto port = static_cast<std::uint16_t>(DovecotPeer::port);
  // One password is bound to two endpoints, one for each use, with different hosts so that the
  // test can tell them apart.
  velmora::mail::CredentialBinding binding;
  binding.smtp = velmora::mail::CredentialEndpoint::of("smtp.example.test", 587, "sender@example.test");
  binding.imap = velmora::mail::CredentialEndpoint::of("127.0.0.1", port, "sender@example.test");
  // The account key differs from the IMAP user name, so the checks below can't pass by comparing
  // the user with the key.
  ASSERT_TRUE(velmora::mail::save_smtp_password("bound-imap@example.test", sender_password, binding));
  auto args = [&](const char* host, std::uint16_t on_port, const char* user) {
    return Json{{"accountKey", "bound-imap@example.test"},
                {"configuration",
                 {{"host", host}, {"port", on_port}, {"username", user}, {"security", "implicitTls"}, {"timeoutSeconds", 10u}}}};
  };
  // The bound endpoint has to work first. Otherwise the refusals below could come from a password
  // that wasn't found at all.
  auto test = testing::call_mailbox_command("test_saved_imap_connection", args("127.0.0.1", port, "sender@example.test"));
  EXPECT_TRUE(test.resolved) << test.text;

  struct Case {
    const char* label;
    const char* host;
    std::uint16_t port;
    const char* user;
  };
  // The first three cases change one part each. "localhost" is refused although it reaches the
  // same server, so the host is compared as written. The last is an endpoint the password is bound
  // to, but for SMTP, which gives no right to use it for IMAP.
  const Case others[] = {
      {"another host", "localhost", port, "sender@example.test"},
      {"another port", "127.0.0.1", 1, "sender@example.test"},
      {"another user", "127.0.0.1", port, "other@example.test"},
      {"the SMTP server", "smtp.example.test", 587, "sender@example.test"},
  };
  for (const auto& c : others) {
    SCOPED_TRACE(c.label);
    for (const char* command : {"test_saved_imap_connection", "scan_saved_imap_bounces", "scan_saved_imap_replies"}) {
      auto refused = testing::call_mailbox_command(command, args(c.host, c.port, c.user));
      EXPECT_FALSE(refused.resolved) << command;
      // The expected text names the refused endpoint. An attempt to connect would give another
      // error, such as a refused connection on port 1, so an exact match shows that the check came
      // first.
      EXPECT_EQ(refused.text, velmora::mail::unbound_endpoint_error(velmora::mail::CredentialUse::imap,
                                                                   velmora::mail::CredentialEndpoint::of(c.host, c.port, c.user)))
          << command;
    }
  }
  velmora::platform::set_default_credential_store(nullptr);
}

}  // namespace
}  // namespace velmora::mailbox
