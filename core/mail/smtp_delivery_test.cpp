// SMTP delivery against a real server on loopback (tests/peers/smtpd.py): the four commands, the
// pooled transports and the failures that must stop before a password leaves the machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/commands/dispatcher.h"
#include "core/mail/message_composer.h"
#include "core/mail/mime_inspection.h"
#include "core/mail/smtp_commands.h"
#include "core/mail/smtp_password_store.h"
#include "core/mail/smtp_test_peer.h"
#include "core/mail/smtp_transport.h"
#include "core/mail/smtp_transport_cache.h"
#include "core/platform/memory_credential_store.h"

namespace velmora::mail {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using commands::Json;
using platform::MemoryCredentialStore;
using testing::kPeerPassword;
using testing::kPeerUser;
using testing::SmtpPeer;
using testing::unique_address;

// SetUp replaces the credential store but not the cache of transports, which is keyed by account.
// A key of its own keeps one test from picking up another's pooled connections.
std::string fresh_account(const char* name) { return unique_address(name); }

// Runs each test against the loopback peer with an empty credential store in memory. The peer's
// login and connection counters are compared with a value read beforehand, not with absolute
// numbers, and messages are looked up by a unique recipient address, so a test does not depend on
// what earlier traffic left in the peer.
class smtpDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    peer_ = SmtpPeer::get();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use peer_ without
    // checking it.
    ASSERT_NE(peer_, nullptr);
    store_ = std::make_shared<MemoryCredentialStore>();
    platform::set_default_credential_store(store_);
  }
  // The default store is global to the process, so it is taken back here; otherwise this test's
  // store would still be the default after the fixture is gone.
  void TearDown() override { platform::set_default_credential_store(nullptr); }

  // The listener name picks the port and with it the server's behaviour, while `security` is what
  // the client asks for. Tests combine the two freely, also in pairs that cannot work, such as
  // start_tls with "plain". Saved sends pass an empty password, because theirs comes from the
  // credential store.
  SmtpConfiguration config(const std::string& listener, SmtpSecurity security, std::string user = kPeerUser,
                           std::string password = kPeerPassword, std::string host = "127.0.0.1") const {
    SmtpConfiguration c;
    c.host = std::move(host);
    c.port = peer_->port(listener);
    c.username = std::move(user);
    c.password = std::move(password);
    c.security = security;
    // Tests that sit through a time-out set a lower value; the others should be answered long
    // before this one.
    c.timeout_seconds = 10;
    return c;
  }

  static SmtpTestEmailInput message(SmtpConfiguration configuration, const std::string& to) {
    SmtpTestEmailInput in;
    in.configuration = std::move(configuration);
    in.fields.from_name = "Velmora Tester";
    // The sender is the user who logs in, which the peer accepts. Tests of sender refusals
    // overwrite this field after the call.
    in.fields.from_email = kPeerUser;
    in.fields.to_email = to;
    in.fields.subject = "Delivery check";
    in.fields.plain_text = "Hello from the delivery test.\n";
    return in;
  }

  // Saves the peer's password under a fresh account key.
  std::string saved_account(const char* name) {
    const std::string account = fresh_account(name);
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns the key. The save names no server, so the account can be used with whichever
    // listener a test turns to first.
    EXPECT_TRUE(save_smtp_password(account, kPeerPassword).has_value());
    return account;
  }

  // Sends `n` messages side by side through the account's cached transport; the server answers each
  // after a pause, so they need connections of their own, and will never answer QUIT on them.
  void fill_pool_with_hushed_connections(const std::string& account, const SmtpConfiguration& settings, int n) {
    // The threads capture the arguments by reference, so they must all be joined before this
    // function returns.
    std::vector<std::thread> senders;
    for (int i = 0; i < n; ++i)
      senders.emplace_back([&] {
        // The message is built inside the thread, which gives every send its own recipient.
        EXPECT_TRUE(send_saved_smtp_test_email(account, message(settings, unique_address("hush"))).has_value());
      });
    for (auto& sender : senders) sender.join();
  }

  const SmtpPeer* peer_ = nullptr;
  // Shared with the platform's default, so that a test can still ask the store how often it was
  // read.
  std::shared_ptr<MemoryCredentialStore> store_;
};

// Sends one message per combination of listener, security mode and host spelling, then checks both
// ends: the result the caller gets and the message the peer captured.
TEST_F(smtpDelivery, DeliversThroughEverySecurityMode) {
  struct Case {
    const char* listener;
    SmtpSecurity security;
    const char* host;
  };
  // The STARTTLS listener is reached by address and by name, so its certificate has to pass for
  // both. The last host has spaces around it: that row passes only if the host is trimmed before
  // it is judged to be local and before it is connected to.
  const Case cases[] = {{"starttls", SmtpSecurity::start_tls, "127.0.0.1"},
                        {"starttls", SmtpSecurity::start_tls, "localhost"},
                        {"implicit", SmtpSecurity::implicit_tls, "localhost"},
                        {"plain", SmtpSecurity::none, "127.0.0.1"},
                        {"plain", SmtpSecurity::none, " localhost "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.listener) + " via " + c.host);
    const std::string to = unique_address("mode");
    // Read before the send, so that the check below can demand exactly one more login on this
    // listener.
    const auto logins = peer_->logins(c.listener);
    auto result = send_smtp_test_email(message(config(c.listener, c.security, kPeerUser, kPeerPassword, c.host), to));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->message, "Test email accepted by the SMTP server.");
    ASSERT_TRUE(result->server_response.has_value());
    // rfind with position 0 can match only at the start, which makes this a prefix test. The rest
    // of the reply differs from message to message. The same idiom is used throughout these tests.
    EXPECT_EQ(result->server_response->rfind("250 2.0.0 Ok: queued as VT", 0), 0u) << *result->server_response;
    EXPECT_EQ(peer_->logins(c.listener), logins + 1);
    auto captured = peer_->messages_to(to);
    // Fatal, because the lines below index the first entry. A count of 2 would mean the message
    // was sent twice.
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].listener, c.listener);
    EXPECT_EQ(captured[0].mail_from, kPeerUser);
  }
}

// Sends a message that uses the optional fields together (names, reply address, HTML, attachment)
// and has the captured file parsed again, so the checks see what a mail reader would decode and
// not the encoded text.
TEST_F(smtpDelivery, ArrivedMessageHasTheComposedStructure) {
  // The process id keeps test programs that run at the same time from overwriting each other's
  // file.
  const fs::path attachment = fs::temp_directory_path() / ("velmora-report-" + std::to_string(getpid()) + ".pdf");
  std::string pdf = "%PDF-1.4\n";
  // The 3000 bytes run through the values 0 to 250, so NUL, CR, LF and bytes above 127 all occur.
  // With the 9 bytes of the first line the attachment has 3009 bytes, the size expected after
  // decoding.
  for (int i = 0; i < 3000; ++i) pdf += static_cast<char>(i % 251);
  // The stream is a temporary: it is closed, and the file completely written, at the end of this
  // statement, before the send reads it.
  std::ofstream(attachment, std::ios::binary) << pdf;

  const std::string to = unique_address("structure");
  auto in = message(config("starttls", SmtpSecurity::start_tls), to);
  in.fields.from_name = "\u00c9quipe Velmora";
  in.fields.to_name = "J\u00fcrgen";
  in.fields.reply_to_email = "replies@example.com";
  // The blanks at both ends must be gone on arrival, while the non-ASCII characters have to
  // survive the header encoding.
  in.fields.subject = "  Gr\u00fc\u00dfe aus K\u00f6ln \u2600  ";
  in.fields.plain_text = "Hallo J\u00fcrgen,\n.\n.. a line that starts with a dot\n";
  in.fields.html = "\n<p>Hallo <b>J\u00fcrgen</b></p>\n";
  in.fields.attachments = {{"a1", "Bericht \u00fcber 2024.pdf", attachment.string(), pdf.size(), "application/pdf"}};
  auto result = send_smtp_test_email(in);
  // Removed before the assertions, since a failing ASSERT returns from the test and would leave
  // the file behind. The send is over and no longer needs it.
  fs::remove(attachment);
  ASSERT_TRUE(result.has_value()) << result.error();

  auto captured = peer_->messages_to(to);
  ASSERT_EQ(captured.size(), 1u);
  Json summary = testing::summarize_mime_file(captured[0].eml);
  ASSERT_FALSE(summary.is_null());
  EXPECT_EQ(summary["defects"], Json::array());
  EXPECT_EQ(summary["decoded"]["subject"], "Gr\u00fc\u00dfe aus K\u00f6ln \u2600");
  EXPECT_EQ(summary["decoded"]["from"], "\u00c9quipe Velmora <sender@velmora.test>");
  EXPECT_EQ(summary["decoded"]["to"], "J\u00fcrgen <" + to + ">");
  EXPECT_EQ(summary["decoded"]["reply-to"], "replies@example.com");
  EXPECT_TRUE(summary["decoded"]["date"].is_string());
  const Json& parts = summary["parts"];
  // Containers count as parts and come before their contents: mixed, then alternative with its
  // plain and HTML versions, then the attachment. That makes five for two texts and one file.
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[0]["contentType"], "multipart/mixed");
  EXPECT_EQ(parts[1]["contentType"], "multipart/alternative");
  EXPECT_EQ(parts[2]["contentType"], "text/plain");
  EXPECT_EQ(parts[3]["contentType"], "text/html");
  EXPECT_EQ(parts[4]["contentType"], "application/pdf");
  EXPECT_EQ(parts[4]["filename"], "Bericht \u00fcber 2024.pdf");
  EXPECT_EQ(parts[4]["size"], pdf.size());
  // Lines that start with a dot survive the SMTP transfer unchanged.
  std::string text = parts[2]["text"];
  // Line ends arrive as CRLF although the text was given with bare LF. A line with a single dot
  // would end the message early if the sender did not double it, and a second dot would remain if
  // it were doubled wrongly.
  EXPECT_NE(text.find("J\u00fcrgen,\r\n.\r\n.. a line"), std::string::npos) << text;
  std::string html = parts[3]["text"];
  // The line breaks around the HTML are trimmed, as the blanks around the subject were.
  EXPECT_EQ(html, "<p>Hallo <b>J\u00fcrgen</b></p>");
}

// Covers both outcomes of a probe that got an answer. A negative reply is still a result, with
// success set to false; an error is kept for a probe that could not be made.
TEST_F(smtpDelivery, ConnectionTestAnswersWithItsRecord) {
  auto ok = test_smtp_connection(config("starttls", SmtpSecurity::start_tls));
  ASSERT_TRUE(ok.has_value()) << ok.error();
  // Comparing the whole text pins the field names, their order and the explicit null for a missing
  // server response.
  EXPECT_EQ(commands::to_compact_text(ok->to_json()),
            R"({"success":true,"message":"SMTP connection established successfully.","serverResponse":null})");

  // This listener lets the client connect and log in, then answers the probe itself negatively.
  auto negative = test_smtp_connection(config("grumpy", SmtpSecurity::none));
  ASSERT_TRUE(negative.has_value()) << negative.error();
  EXPECT_FALSE(negative->success);
  EXPECT_EQ(negative->message, "The SMTP server connection test returned an unsuccessful response.");
  EXPECT_FALSE(negative->server_response.has_value());
}

// A refused login must show the server's own 535 reply behind the prefix of the command that was
// called. The connection test and the send have different prefixes, so both are checked.
TEST_F(smtpDelivery, WrongPasswordRejectsWithTheServersReply) {
  auto test = test_smtp_connection(config("implicit", SmtpSecurity::implicit_tls, kPeerUser, "wrong"));
  ASSERT_FALSE(test.has_value());
  EXPECT_EQ(test.error().rfind("SMTP connection test failed: ", 0), 0u) << test.error();
  EXPECT_NE(test.error().find("535 5.7.8"), std::string::npos) << test.error();

  const std::string to = unique_address("wrongpw");
  auto sent = send_smtp_test_email(message(config("starttls", SmtpSecurity::start_tls, kPeerUser, "wrong"), to));
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().rfind("The SMTP server rejected or failed to send the test email: ", 0), 0u) << sent.error();
  EXPECT_NE(sent.error().find("535 5.7.8"), std::string::npos) << sent.error();
  // The login comes before the envelope, so a refused one must leave nothing with the server.
  EXPECT_TRUE(peer_->messages_to(to).empty());
}

// Tries settings that the server cannot meet or that would expose the password, with both the
// connection test and the send. An error alone is not enough: the peer's login count must stay the
// same.
TEST_F(smtpDelivery, UnsafeConnectionsFailBeforeAnyPasswordIsSent) {
  struct Case {
    const char* label;
    std::string listener;
    SmtpSecurity security;
    std::string host;
    std::string expected_part;  // in the error text
  };
  // Only a fragment of each error is compared, as the full wording of the TLS failures belongs to
  // the library. The last row is refused by a rule of the application, so its sentence is given in
  // full.
  const Case cases[] = {
      {"certificate for another name", "wrong_name", SmtpSecurity::implicit_tls, "localhost", "SSL"},
      {"server without STARTTLS", "plain", SmtpSecurity::start_tls, "127.0.0.1", "STARTTLS"},
      {"no TLS where TLS is required", "plain", SmtpSecurity::implicit_tls, "127.0.0.1", "SSL"},
      {"unencrypted to a remote host", "plain", SmtpSecurity::none, "mail.example.com",
       "Unencrypted SMTP is allowed only for a local SMTP server."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // One reading covers both calls below: neither the test nor the send may raise it.
    const auto logins = peer_->logins(c.listener);
    const std::string to = unique_address("unsafe");
    auto test = test_smtp_connection(config(c.listener, c.security, kPeerUser, kPeerPassword, c.host));
    ASSERT_FALSE(test.has_value());
    EXPECT_NE(test.error().find(c.expected_part), std::string::npos) << test.error();
    auto sent = send_smtp_test_email(message(config(c.listener, c.security, kPeerUser, kPeerPassword, c.host), to));
    ASSERT_FALSE(sent.has_value());
    EXPECT_NE(sent.error().find(c.expected_part), std::string::npos) << sent.error();
    EXPECT_EQ(peer_->logins(c.listener), logins) << "no login was attempted";
    EXPECT_TRUE(peer_->messages_to(to).empty());
  }
}

// A client could simply go on without logging in when EHLO lists no AUTH. With a user name
// configured, that has to be an error for the send and for the connection test alike.
TEST_F(smtpDelivery, RefusesToSendWhenTheServerOffersNoLogin) {
  const std::string to = unique_address("noauth");
  auto sent = send_smtp_test_email(message(config("no_auth", SmtpSecurity::none), to));
  ASSERT_FALSE(sent.has_value());
  EXPECT_NE(sent.error().find("does not offer authentication"), std::string::npos) << sent.error();
  auto test = test_smtp_connection(config("no_auth", SmtpSecurity::none));
  ASSERT_FALSE(test.has_value());
  EXPECT_NE(test.error().find("does not offer authentication"), std::string::npos) << test.error();
  EXPECT_TRUE(peer_->messages_to(to).empty());

  // Without a login configured, the same server takes the message.
  const std::string open_to = unique_address("noauth-open");
  // An empty user name and password mean that no login is configured, so the missing AUTH does not
  // matter here.
  auto open = send_smtp_test_email(message(config("no_auth", SmtpSecurity::none, "", ""), open_to));
  ASSERT_TRUE(open.has_value()) << open.error();
  EXPECT_EQ(peer_->messages_to(open_to).size(), 1u);
}

// Test builds let a benchmark's loopback server that cannot log anyone in take saved sends: only
// the server the variable names, only after the stored password was found, and the typed-password
// send to it still refuses.
TEST_F(smtpDelivery, OnlyTheNamedTestServerTakesSavedSendsWithoutTheLogin) {
  const std::string account = saved_account("without-login");
  const auto settings = config("no_auth", SmtpSecurity::none, kPeerUser, "");
  // The variable holds host and port in this form, matching the settings of the send it is meant
  // for.
  const std::string named = "127.0.0.1:" + std::to_string(settings.port);
  // A real listener on the same host but another port: the first send must still be refused, which
  // shows that the port is compared as well.
  const std::string other = "127.0.0.1:" + std::to_string(peer_->port("plain"));

  ::setenv("VELMORA_TEST_SMTP_WITHOUT_LOGIN", other.c_str(), 1);
  const std::string refused_to = unique_address("without-login-refused");
  auto refused = send_saved_smtp_test_email(account, message(settings, refused_to));
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("does not offer authentication"), std::string::npos) << refused.error();

  ::setenv("VELMORA_TEST_SMTP_WITHOUT_LOGIN", named.c_str(), 1);
  const std::string taken_to = unique_address("without-login-taken");
  // All three calls are made while the variable is set and are judged only after it has been
  // removed, so a failed assertion about one of them cannot leave it set for later tests.
  auto taken = send_saved_smtp_test_email(account, message(settings, taken_to));
  auto typed = send_smtp_test_email(message(config("no_auth", SmtpSecurity::none), unique_address("typed")));
  // Uses the recipient of the accepted send, so the count of 1 for that address below also shows
  // that this call delivered nothing.
  auto unknown = send_saved_smtp_test_email(fresh_account("without-login-unknown"), message(settings, taken_to));
  ::unsetenv("VELMORA_TEST_SMTP_WITHOUT_LOGIN");

  ASSERT_TRUE(taken.has_value()) << taken.error();
  EXPECT_EQ(peer_->messages_to(taken_to).size(), 1u);
  EXPECT_TRUE(peer_->messages_to(refused_to).empty());
  ASSERT_FALSE(typed.has_value());
  EXPECT_NE(typed.error().find("does not offer authentication"), std::string::npos) << typed.error();
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "No saved SMTP credential was found for this sender account.");
}

// Compares the typed-password command with the saved one: their prefixes differ ("the test email"
// and "the email"), while both pass on the server's reply.
TEST_F(smtpDelivery, RecipientRefusalsCarryTheServersReply) {
  const std::string account = saved_account("refusal");
  // The peer takes its behaviour from the start of the recipient address: "reject" is refused for
  // good, "busy" for now. The names given to unique_address in these tests therefore matter and
  // are not mere labels.
  const std::string rejected = unique_address("reject");
  auto typed = send_smtp_test_email(message(config("plain", SmtpSecurity::none), rejected));
  ASSERT_FALSE(typed.has_value());
  EXPECT_EQ(typed.error().rfind("The SMTP server rejected or failed to send the test email: ", 0), 0u);
  // The reply quotes the address, so the unique recipient is part of the expected text.
  EXPECT_NE(typed.error().find("550 5.1.1 <" + rejected + ">: Recipient address rejected"), std::string::npos)
      << typed.error();

  auto saved = send_saved_smtp_test_email(account, message(config("plain", SmtpSecurity::none, kPeerUser, ""),
                                                           unique_address("busy")));
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().rfind("The SMTP server rejected or failed to send the email: ", 0), 0u) << saved.error();
  EXPECT_NE(saved.error().find("451 4.3.0"), std::string::npos) << saved.error();
}

// Sends three messages one after another and expects one connection and one login for all of them,
// which is what the cached transport is for.
TEST_F(smtpDelivery, SavedSendsReuseOneConnectionAndLogin) {
  const std::string account = saved_account("reuse");
  const auto connections = peer_->connections("starttls");
  const auto logins = peer_->logins("starttls");
  // The account is new, so the first round has to connect and log in; the second and third must
  // add nothing to the counters.
  for (int i = 0; i < 3; ++i) {
    auto sent = send_saved_smtp_test_email(account, message(config("starttls", SmtpSecurity::start_tls, kPeerUser, ""),
                                                            unique_address("reuse")));
    ASSERT_TRUE(sent.has_value()) << sent.error();
    EXPECT_EQ(sent->message, "Email accepted by the SMTP server.");
    EXPECT_EQ(sent->server_response->rfind("250 2.0.0 Ok: queued as", 0), 0u);
  }
  EXPECT_EQ(peer_->connections("starttls"), connections + 1);
  EXPECT_EQ(peer_->logins("starttls"), logins + 1);

  // Another server, once the password was entered for it: a new transport with its own connection.
  const auto implicit_connections = peer_->connections("implicit");
  // The sends above bound the password to the STARTTLS listener at 127.0.0.1. Without saving it
  // again for this host and port, the next send would be refused and never reach the transport.
  SaveSmtpCredentialInput entered_again{account, kPeerPassword, CredentialEndpointInput{"localhost", peer_->port("implicit"), kPeerUser}, std::nullopt};
  ASSERT_TRUE(save_smtp_credential(entered_again));
  auto moved = send_saved_smtp_test_email(
      account, message(config("implicit", SmtpSecurity::implicit_tls, kPeerUser, "", "localhost"),
                       unique_address("moved")));
  ASSERT_TRUE(moved.has_value()) << moved.error();
  // The account is the same, but its settings changed, so the cached transport for the old server
  // must not be used.
  EXPECT_EQ(peer_->connections("implicit"), implicit_connections + 1);
}

// Follows the cache entry by pointer identity, and the connections and store reads by counters,
// through a send that works, one that is refused, one that works again and one that never gets as
// far as the server.
TEST_F(smtpDelivery, AFailedSavedSendDropsTheTransportAndTheNextConnectsAfresh) {
  const std::string account = saved_account("dropped");
  auto settings = config("plain", SmtpSecurity::none, kPeerUser, "");
  ASSERT_TRUE(send_saved_smtp_test_email(account, message(settings, unique_address("before"))).has_value());
  // Holding this reference keeps the old transport alive. Were it freed, a new one could be
  // created at the same address and the pointer comparison below would mean nothing.
  auto held = get_or_create_cached_smtp_transport(account, settings);
  ASSERT_TRUE(held.has_value());

  const auto connections = peer_->connections("plain");
  // Read after the first send, which had to fetch the password. From here on the number must not
  // change, even though the transport is replaced.
  const auto reads = store_->read_count();
  auto refused = send_saved_smtp_test_email(account, message(settings, unique_address("reject")));
  ASSERT_FALSE(refused.has_value());
  // The refused send removed the cache entry, so this call creates the new transport, and the send
  // further down uses it.
  auto after = get_or_create_cached_smtp_transport(account, settings);
  ASSERT_TRUE(after.has_value());
  EXPECT_NE(after->get(), held->get()) << "the failed send dropped the cache entry";

  ASSERT_TRUE(send_saved_smtp_test_email(account, message(settings, unique_address("after"))).has_value());
  // The refused message travelled on the kept connection and added none, so the one extra
  // connection belongs to the new transport.
  EXPECT_EQ(peer_->connections("plain"), connections + 1) << "the new transport connected afresh";
  EXPECT_EQ(store_->read_count(), reads) << "the password came from memory";

  // A message that cannot be composed leaves the cached transport in place.
  auto blank = message(settings, unique_address("blank"));
  // A subject of blanks is empty once trimmed, so the message fails while it is composed, before a
  // connection is involved. There is then no reason to give up the transport.
  blank.fields.subject = "   ";
  EXPECT_EQ(send_saved_smtp_test_email(account, blank).error(), "The test email subject is required.");
  // The same pointer as before shows that the entry was neither dropped nor rebuilt.
  EXPECT_EQ(get_or_create_cached_smtp_transport(account, settings)->get(), after->get());
}

// The recipient "drop" makes the peer accept the message and then close the connection. The next
// send must notice this before it uses the connection, and so succeed without the caller seeing an
// error.
TEST_F(smtpDelivery, AConnectionTheServerClosedIsReplacedBeforeReuse) {
  const std::string account = saved_account("closed");
  auto settings = config("implicit", SmtpSecurity::implicit_tls, kPeerUser, "", "localhost");
  const auto connections = peer_->connections("implicit");
  auto first = send_saved_smtp_test_email(account, message(settings, unique_address("drop")));
  ASSERT_TRUE(first.has_value()) << first.error();
  std::this_thread::sleep_for(300ms);  // the server has closed its end by now
  const std::string to = unique_address("after-drop");
  auto second = send_saved_smtp_test_email(account, message(settings, to));
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(peer_->messages_to(to).size(), 1u);
  // One connection for the first message and one replacement for the second make two.
  EXPECT_EQ(peer_->connections("implicit"), connections + 2);
}

// A campaign's message is noted as handed over before the end of it goes out: when the note is
// written the server holds nothing for the recipient yet. A note that cannot be written stops the
// send before the server can take the message. The later messages travel on the kept connection,
// pipelined when the server offers it (the test program runs once with, once without).
TEST_F(smtpDelivery, TheHandOverIsNotedBeforeTheFinalDotAndAFailedNoteSendsNothing) {
  const std::string account = saved_account("handover");
  const auto settings = config("plain", SmtpSecurity::none, kPeerUser, "");
  // Filled from inside the send, so the second value is what the peer held at the moment of the
  // note.
  std::vector<std::pair<std::string, std::size_t>> noted;  // recipient, messages the server held then
  std::string refusal;
  // Records the call first and decides afterwards, so refused notes are counted too. An empty
  // `refusal` means the note is stored.
  const HandOverLog log = [&](const HandOverNote& note) -> std::expected<void, std::string> {
    noted.emplace_back(note.recipient_email, peer_->messages_to(note.recipient_email).size());
    if (!refusal.empty()) return std::unexpected(refusal);
    return {};
  };
  auto note_for = [](const std::string& to) {
    HandOverNote note;
    note.campaign_id = "campaign-1";
    note.run = "run-1";
    note.record_id = "delivery-" + to;
    note.recipient_email = to;
    note.attempt = 1;
    return note;
  };
  // The first round opens the connection; the second and third use it again, which puts the large
  // message on a kept connection.
  for (int i = 0; i < 3; ++i) {
    const std::string to = unique_address("noted");
    auto in = message(settings, to);
    // One message larger than libcurl's upload buffer: the note comes before its last part.
    if (i == 1) in.fields.plain_text = std::string(300'000, 'x') + "\n";
    auto sent = send_saved_smtp_email(account, in, note_for(to), log);
    ASSERT_TRUE(sent.has_value()) << sent.error();
    EXPECT_EQ(peer_->messages_to(to).size(), 1u);
  }
  // One note per message: the hook must not run again for the later parts of the large one.
  ASSERT_EQ(noted.size(), 3u);
  for (const auto& [to, held] : noted) EXPECT_EQ(held, 0u) << to;

  refusal = "The accepted send note could not be stored: the disk that holds /data/accepted-sends is full.";
  for (int i = 0; i < 2; ++i) {  // on the kept connection, then on a fresh one
    const std::string to = unique_address("unnoted");
    auto refused = send_saved_smtp_email(account, message(settings, to), note_for(to), log);
    ASSERT_FALSE(refused.has_value());
    // The caller gets the reason given by the log, not the library's words for a transfer that was
    // broken off.
    EXPECT_EQ(refused.error(), hand_over_refused_text(refusal));
    // Gives the peer time to record a message that got through after all; without the pause the
    // check for an empty list could pass too early.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(peer_->messages_to(to).empty()) << to;
  }
  // Three notes from the accepted sends and two from the refused ones. Each refused send asked
  // once and did not try again.
  EXPECT_EQ(noted.size(), 5u);

  // A send that names no record notes nothing and goes out as before.
  refusal.clear();
  const std::string to = unique_address("unnamed");
  // The log is passed here as well, so it is the missing note that keeps it from being called.
  ASSERT_TRUE(send_saved_smtp_email(account, message(settings, to), std::nullopt, log).has_value());
  EXPECT_EQ(peer_->messages_to(to).size(), 1u);
  EXPECT_EQ(noted.size(), 5u);
}

// Collects the answers of dispatched calls.
class Answers final : public commands::Resolver {
 public:
  void resolve(std::string json) override { add(true, std::move(json)); }
  void reject(std::string text) override { add(false, std::move(text)); }
  // Waits until `n` answers are there or 60 seconds have passed, and returns false in the second
  // case. The condition is tested before waiting, so answers that came earlier are not missed.
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return answers_.size() >= n; });
  }
  // Returns a copy made under the lock, so a caller can go through it while further answers
  // arrive.
  std::vector<std::pair<bool, std::string>> all() {
    std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  // Both kinds of answer end up here, in the order of arrival, which need not be the order of
  // dispatch. The flag tells a result from an error.
  void add(bool ok, std::string text) {
    std::lock_guard lock(mutex_);
    answers_.emplace_back(ok, std::move(text));
    changed_.notify_all();
  }
  // Guards answers_, which the workers fill while the test thread waits or reads.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<bool, std::string>> answers_;
};

// Builds the arguments as the interface sends them, with the security modes in their JSON
// spelling. The password is left empty because the saved command takes it from the store. Tests of
// bad input start from this valid value and change one thing.
Json dispatch_args(const std::string& account, const SmtpConfiguration& c, const std::string& to) {
  return Json{{"accountKey", account},
              {"input",
               {{"configuration",
                 {{"host", c.host}, {"port", c.port}, {"username", c.username}, {"password", ""},
                  {"security", c.security == SmtpSecurity::none ? "none"
                               : c.security == SmtpSecurity::start_tls ? "startTls"
                                                                      : "implicitTls"}}},
                {"fromName", "Batch"},
                {"fromEmail", kPeerUser},
                {"toEmail", to},
                {"subject", "Batch message"},
                {"plainText", "One of many."}}}};
}

// Dispatches twenty sends at once for one account. The recipient "slow" holds up each answer, so
// the sends overlap and need several connections; those beyond the limit have to wait for one to
// come free and still succeed.
TEST_F(smtpDelivery, ParallelSavedSendsShareAtMostTenConnections) {
  const std::string account = saved_account("batch");
  auto settings = config("starttls", SmtpSecurity::start_tls, kPeerUser, "");
  commands::CommandTable table;
  register_smtp_commands(table);
  commands::WorkerPool pool;
  commands::Dispatcher dispatcher(std::move(table), pool);

  const auto connections = peer_->connections("starttls");
  // Shared with the dispatched calls, whose answers arrive on other threads.
  auto answers = std::make_shared<Answers>();
  std::vector<std::string> recipients;
  for (int i = 0; i < 20; ++i) {
    recipients.push_back(unique_address("slow"));
    // A true return says only that the call was taken on; its outcome arrives later through
    // `answers`.
    ASSERT_TRUE(dispatcher.dispatch("send_saved_smtp_test_email", dispatch_args(account, settings, recipients.back()),
                                    answers));
  }
  ASSERT_TRUE(answers->wait_for(20));
  for (const auto& [ok, text] : answers->all()) {
    EXPECT_TRUE(ok) << text;
    EXPECT_EQ(text.rfind(R"({"success":true,"message":"Email accepted by the SMTP server.","serverResponse":"250 )", 0),
              0u)
        << text;
  }
  // With connections shared between threads, a lost or repeated message would show up here as a
  // count other than 1.
  for (const auto& to : recipients) EXPECT_EQ(peer_->messages_to(to).size(), 1u) << to;
  // Counts what this batch opened, whatever the listener had seen before.
  const auto used = peer_->connections("starttls") - connections;
  EXPECT_LE(used, 10u);
  EXPECT_GE(used, 2u) << "the sends ran side by side";

  // The next batch of ten finds its connections open.
  auto more = std::make_shared<Answers>();
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(dispatcher.dispatch("send_saved_smtp_test_email",
                                    dispatch_args(account, settings, unique_address("again")), more));
  ASSERT_TRUE(more->wait_for(10));
  for (const auto& [ok, text] : more->all()) EXPECT_TRUE(ok) << text;
  EXPECT_EQ(peer_->connections("starttls") - connections, used);
}

// Builds a transport directly, outside the account cache, so that the idle time can be as short as
// 200 ms.
TEST_F(smtpDelivery, IdleConnectionsAreClosed) {
  auto settings = config("plain", SmtpSecurity::none);
  auto transport = build_smtp_transport(settings, SmtpPoolOptions{10, 200ms});
  ASSERT_TRUE(transport.has_value());
  auto composed = build_test_message(message(settings, unique_address("idle")));
  ASSERT_TRUE(composed.has_value());
  ASSERT_TRUE((*transport)->send(*composed).has_value());
  EXPECT_EQ((*transport)->idle_count(), 1u);
  // Four times the idle time, to leave the thread that closes connections some room on a busy
  // machine.
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ((*transport)->idle_count(), 0u);
  // The connection must be gone altogether, not merely missing from the idle list, or it would go
  // on using up a place in the pool.
  EXPECT_EQ((*transport)->connection_count(), 0u);
  const auto connections = peer_->connections("plain");
  ASSERT_TRUE((*transport)->send(*composed).has_value());
  // The pool has to work again after it was emptied: this send opens a new connection.
  EXPECT_EQ(peer_->connections("plain"), connections + 1);
  // Given back to an empty pool, whose reaper nothing wakes: closed at its own time all the same.
  EXPECT_EQ((*transport)->idle_count(), 1u);
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ((*transport)->idle_count(), 0u);
  EXPECT_EQ((*transport)->connection_count(), 0u);
}

// A connection given back while another waits idle has a later deadline; it is closed at its own
// time too, although nothing wakes the reaper for it.
TEST_F(smtpDelivery, ConnectionsGivenBackWhileOthersAreIdleAreClosedInTurn) {
  auto settings = config("plain", SmtpSecurity::none);
  auto transport = build_smtp_transport(settings, SmtpPoolOptions{10, 3s});
  ASSERT_TRUE(transport.has_value());
  auto quick = build_test_message(message(settings, unique_address("quick")));
  auto lagging = build_test_message(message(settings, unique_address("lag")));  // answered after 2 s
  ASSERT_TRUE(quick.has_value() && lagging.has_value());
  // Taking this start as 0: the lagging send is answered at about 2 s, so its connection is due to
  // close at about 5 s. The quick one goes idle at about 0.1 s and is due at about 3.1 s. The
  // checks after the join fall at about 2 s, 3.5 s and 5.5 s and expect 2, 1 and 0 idle
  // connections.
  std::thread lagging_sender([&] { EXPECT_TRUE((*transport)->send(*lagging).has_value()); });
  // Lets the lagging send take the first connection, so that the quick one finds it busy and opens
  // a second.
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE((*transport)->send(*quick).has_value());  // a second connection, idle from now on
  lagging_sender.join();                                // the first one joins it about 2 s later
  EXPECT_EQ((*transport)->idle_count(), 2u);
  std::this_thread::sleep_for(1500ms);  // past the quick one's deadline, before the lagging one's
  EXPECT_EQ((*transport)->idle_count(), 1u);
  std::this_thread::sleep_for(2000ms);
  EXPECT_EQ((*transport)->idle_count(), 0u);
  EXPECT_EQ((*transport)->connection_count(), 0u);
}

// Measures a connection test against a listener that never answers. The time must show that the
// configured limit was kept, and that it was not spent several times over.
TEST_F(smtpDelivery, ASilentServerTimesOutAtTheConfiguredTime) {
  // The two modes wait at different points: with STARTTLS the client waits for the server's
  // greeting, with implicit TLS for the answer to its handshake.
  for (SmtpSecurity security : {SmtpSecurity::start_tls, SmtpSecurity::implicit_tls}) {
    auto settings = config("black_hole", security);
    settings.timeout_seconds = 1;  // raised to the 5 s minimum
    const auto start = std::chrono::steady_clock::now();
    auto test = test_smtp_connection(settings);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(test.has_value());
    EXPECT_EQ(test.error().rfind("SMTP connection test failed: ", 0), 0u) << test.error();
    // Leaves out the first letter, so that both "Timeout" and "timeout" match.
    EXPECT_NE(test.error().find("imeout"), std::string::npos) << test.error();
    // Half a second below the 5 s minimum allows for timer differences, yet still fails if the
    // configured 1 s were used.
    EXPECT_GE(elapsed, 4500ms);
    EXPECT_LT(elapsed, 15s) << "one time-out, not several";
  }
}

// Refusals of the sender, at every stage of the dialogue, come back with the server's reply, and
// none of them claims the message may have been delivered: the server answered.
TEST_F(smtpDelivery, SenderRefusalsCarryTheServersReply) {
  const std::string account = saved_account("sender-refusal");
  struct Case {
    const char* from;  // local part of the sender address
    const char* to;    // local part of the recipient address
    const char* reply;
  };
  // The first two rows are about the sender address, the others about the recipient address. The
  // fragments stop after the local part, because unique_address makes the rest different each
  // time.
  const Case cases[] = {
      {"bogus", "fine", "553 5.1.8 <bogus"},
      {"notmine", "fine", "550 5.7.1 <notmine"},
      {"sender", "relay", "550 5.7.1 <relay"},
      {"sender", "sendas", "550 5.7.60 SMTP; Client does not have permissions to send as this sender"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    // All rows share one account, so each of them also relies on a refusal leaving the account
    // able to send again.
    auto in = message(config("plain", SmtpSecurity::none, kPeerUser, ""), unique_address(c.to));
    in.fields.from_email = unique_address(c.from);
    auto refused = send_saved_smtp_test_email(account, in);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().rfind("The SMTP server rejected or failed to send the email: ", 0), 0u) << refused.error();
    EXPECT_NE(refused.error().find(c.reply), std::string::npos) << refused.error();
    EXPECT_EQ(refused.error().find("may have been delivered"), std::string::npos) << refused.error();
    EXPECT_TRUE(peer_->messages_to(in.fields.to_email).empty());
  }
}

// A refusal reads as the server's own answer: which step it refused, whether for now or for good
// (a 4xx reply or a 5xx one), and the reply itself, never libcurl's words for a transfer that
// failed. The same on a connection's first message (libcurl's transfer) and on a kept connection
// (pipelined when the server offers it).
TEST_F(smtpDelivery, RefusalsReadAsTheServersAnswerTemporaryOrPermanent) {
  struct Case {
    const char* to;  // local part of the recipient address
    const char* reads;
    const char* reply;
  };
  // `reads` must occur somewhere and `reply` must end the text. For replies that quote the
  // recipient, the unique part of the address falls between the two: "<busy" closes the first and
  // ">: Temporary lookup failure" begins the second.
  const Case cases[] = {
      {"busy", "the server temporarily refused RCPT TO; the server replied: 451 4.3.0 <busy",
       ">: Temporary lookup failure, try again later"},
      {"overquota", "the server temporarily refused RCPT TO; the server replied: 452 4.2.2 <overquota",
       ">: Mailbox is over quota, try again later"},
      {"defer", "the server temporarily refused the message after receiving it; the server replied: ",
       "451 4.3.0 Error: queue file write error, try again later"},
      {"reject", "the server permanently refused RCPT TO; the server replied: 550 5.1.1 <reject",
       ">: Recipient address rejected: User unknown in local recipient table"},
      {"fullbox", "the server permanently refused the message after receiving it; the server replied: ",
       "552 5.2.2 Mailbox full: the recipient is over quota"},
      {"content", "the server permanently refused the message after receiving it; the server replied: ",
       "552 5.7.0 This message was blocked because its content presents a potential security issue"},
      {"spam", "the server permanently refused the message after receiving it; the server replied: ",
       "550 5.7.1 Message rejected as spam by the content filter"},
  };
  // None of these may show up: they are the library's descriptions of a failed transfer and would
  // hide that the server gave a clear answer.
  const char* const library_words[] = {"Weird server reply", "Failed sending data to the peer", "RCPT failed",
                                       "DATA failed", "MAIL failed"};
  auto settings = config("plain", SmtpSecurity::none, kPeerUser, "");
  for (const auto& c : cases) {
    for (const bool kept : {false, true}) {
      SCOPED_TRACE(std::string(c.to) + (kept ? " on a kept connection" : " on a fresh connection"));
      // A new account per round has no cached transport, so the refused message opens the
      // connection unless the send below has done so already.
      const std::string account = saved_account("refused");
      if (kept) {
        ASSERT_TRUE(send_saved_smtp_test_email(account, message(settings, unique_address("fine"))).has_value());
      }
      const std::string to = unique_address(c.to);
      auto refused = send_saved_smtp_test_email(account, message(settings, to));
      ASSERT_FALSE(refused.has_value());
      const std::string& text = refused.error();
      EXPECT_EQ(text.rfind("The SMTP server rejected or failed to send the email: ", 0), 0u) << text;
      EXPECT_NE(text.find(c.reads), std::string::npos) << text;
      // The server's words must come last, with no explanation from the library added after them.
      EXPECT_TRUE(text.ends_with(c.reply)) << text;
      for (const char* words : library_words) EXPECT_EQ(text.find(words), std::string::npos) << text;
      EXPECT_EQ(text.find("may have been delivered"), std::string::npos) << text;
      EXPECT_TRUE(peer_->messages_to(to).empty());
    }
  }
}

// A failure after the whole message went out and before the server's answer leaves it unknown
// whether the server took the message: the text says so. Such a send costs one time-out, not a
// second one for a QUIT that the silent server would not answer either.
TEST_F(smtpDelivery, AHandOverWithoutAnswerMayHaveBeenDelivered) {
  // kept_by_server is what the peer really has, may_have_been_delivered what the error text must
  // say. They agree in every row, since the warning is right exactly when the message might be
  // there.
  struct Case {
    const char* to;
    bool kept_by_server;
    bool may_have_been_delivered;
  };
  const Case cases[] = {
      {"mute", true, true},     // silent after the final dot: a time-out
      {"vanish", true, true},   // the connection closed after the final dot
      {"reject", false, false}, // refused before the message
      {"sendas", false, false}, // refused after the final dot: an answer came
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    const std::string account = saved_account("handover");
    auto settings = config("plain", SmtpSecurity::none, kPeerUser, "");
    // With 5 s, one time-out stays below the 9 s allowed further down, while two would take at
    // least 10 s.
    settings.timeout_seconds = 5;
    const std::string to = unique_address(c.to);
    const auto start = std::chrono::steady_clock::now();
    auto sent = send_saved_smtp_test_email(account, message(settings, to));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(sent.has_value());
    // Compares two truth values, so the rows that were refused also fail if the warning appears
    // without cause.
    EXPECT_EQ(sent.error().find("may have been delivered") != std::string::npos, c.may_have_been_delivered)
        << sent.error();
    // For "mute" and "vanish" the message did arrive although the send failed. Sending it again
    // without a warning would deliver it twice.
    EXPECT_EQ(peer_->messages_to(to).size(), c.kept_by_server ? 1u : 0u);
    EXPECT_LT(elapsed, 9s) << "at most one time-out";
  }
  // Sent through a transport of its own (the typed-password command), the same holds.
  auto settings = config("plain", SmtpSecurity::none);
  settings.timeout_seconds = 5;
  const auto start = std::chrono::steady_clock::now();
  // This command does not use the cached transport, so here the time also includes giving up its
  // own connection to the silent server.
  auto typed = send_smtp_test_email(message(settings, unique_address("mute")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 9s);
  ASSERT_FALSE(typed.has_value());
  EXPECT_NE(typed.error().find("may have been delivered"), std::string::npos) << typed.error();
}

// A kept connection carries later messages (pipelined when the server offers PIPELINING): every
// failure reads exactly as on the message that opened the connection, and the "may have been
// delivered" rule holds the same way.
TEST_F(smtpDelivery, FailuresOnAKeptConnectionReadAsOnAFreshOne) {
  struct Case {
    const char* from;
    const char* to;
    bool may_have_been_delivered;
  };
  // Covers refusals of the sender, of the recipient and of the finished message, then the two ways
  // in which no answer comes at all.
  const Case cases[] = {
      {"sender", "reject", false}, {"sender", "busy", false},   {"sender", "relay", false},
      {"bogus", "fine", false},    {"notmine", "fine", false},  {"sender", "sendas", false},
      {"sender", "vanish", true},  {"sender", "mute", true},
  };
  // The error number libcurl quotes for a closed connection is whatever the last call left.
  auto without_errno = [](std::string text) {
    // Cuts from "(errno: " up to the closing bracket, which stays: "(errno: 104)" becomes ")".
    // Both texts go through this, so the leftover bracket does not disturb the comparison.
    if (auto at = text.find("(errno: "); at != std::string::npos) text.erase(at, text.find(')', at) - at);
    return text;
  };
  auto settings = config("plain", SmtpSecurity::none, kPeerUser, "");
  settings.timeout_seconds = 5;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    // The same message is sent over both connections, so replies that quote an address are equal
    // word for word.
    auto in = message(settings, unique_address(c.to));
    in.fields.from_email = unique_address(c.from);
    auto fresh = send_saved_smtp_test_email(saved_account("fresh"), in);
    ASSERT_FALSE(fresh.has_value());

    const std::string account = saved_account("kept");
    // The first send opens the connection through libcurl's own transfer; the second goes the way
    // of later messages. The failing third one thus meets a connection that has already carried a
    // message in that way.
    for (int i = 0; i < 2; ++i)
      ASSERT_TRUE(send_saved_smtp_test_email(account, message(settings, unique_address("fine"))).has_value());
    auto kept = send_saved_smtp_test_email(account, in);
    ASSERT_FALSE(kept.has_value());
    // Comparing the full texts also covers the wording of time-outs and closed connections, not
    // just the server's replies.
    EXPECT_EQ(without_errno(kept.error()), without_errno(fresh.error()));
    EXPECT_EQ(kept.error().find("may have been delivered") != std::string::npos, c.may_have_been_delivered)
        << kept.error();
    // The account's next send works on a new connection.
    EXPECT_TRUE(send_saved_smtp_test_email(account, message(settings, unique_address("after"))).has_value());
  }
}

// A kept connection delivers lines that start with a dot as written, as the connection's first send
// (libcurl's own transfer) does.
TEST_F(smtpDelivery, AKeptConnectionDeliversLinesThatStartWithADot) {
  const std::string account = saved_account("kept-bytes");
  auto settings = config("starttls", SmtpSecurity::start_tls, kPeerUser, "");
  // The first round goes through libcurl's own transfer, the other two over the kept connection,
  // so both ways of doubling dots are held to the same expectation.
  for (int i = 0; i < 3; ++i) {
    auto in = message(settings, unique_address("bytes"));
    // Has one dot, two dots and a lone dot at the start of a line, and no line break at the end.
    // On arrival the last line is expected to end with CRLF.
    in.fields.plain_text = ".starts with a dot\n..two\nmiddle\n.\nlast line";
    const std::string to = in.fields.to_email;
    ASSERT_TRUE(send_saved_smtp_test_email(account, in).has_value());
    auto stored = peer_->messages_to(to);
    ASSERT_EQ(stored.size(), 1u);
    // Opened as binary, so that the CR characters being checked are read unchanged.
    std::ifstream file(stored.front().eml, std::ios::binary);
    // The expected text below starts with an empty line, the end of the headers, which ties the
    // match to the start of the body.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Lines of dots arrive as written, whichever way the message went out.
    EXPECT_NE(text.find("\r\n\r\n.starts with a dot\r\n..two\r\nmiddle\r\n.\r\nlast line\r\n"), std::string::npos)
        << text;
  }
}

// A probe of a kept connection between messages (NOOP) answers, whichever way the connection's
// messages go out, and leaves the connection fit for the next message.
TEST_F(smtpDelivery, AProbeBetweenSendsKeepsTheConnection) {
  auto transport = build_smtp_transport(config("starttls", SmtpSecurity::start_tls));
  ASSERT_TRUE(transport.has_value()) << transport.error();
  const auto connections = peer_->connections("starttls");
  // Two sends before each probe mean that it follows a message on an already kept connection. The
  // second round then shows that sending goes on normally after a probe.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 2; ++i) {
      auto composed = build_test_message(message(config("starttls", SmtpSecurity::start_tls), unique_address("probe-kept")));
      ASSERT_TRUE(composed.has_value()) << composed.error();
      auto sent = (*transport)->send(*composed);
      ASSERT_TRUE(sent.has_value()) << sent.error();
    }
    auto answered = (*transport)->test_connection();
    ASSERT_TRUE(answered.has_value()) << answered.error();
    // The value has to be read as well: an answered but negative probe also has a value, namely
    // false.
    EXPECT_TRUE(*answered);
  }
  const std::string to = unique_address("probe-kept");
  auto composed = build_test_message(message(config("starttls", SmtpSecurity::start_tls), to));
  ASSERT_TRUE(composed.has_value());
  auto last = (*transport)->send(*composed);
  ASSERT_TRUE(last.has_value()) << last.error();
  EXPECT_EQ(peer_->messages_to(to).size(), 1u);
  EXPECT_EQ((*transport)->connection_count(), 1u);
  // Five messages and two probes used a single connection. A probe that left an unread reply
  // behind, or quietly connected anew, would show up here or in the last send.
  EXPECT_EQ(peer_->connections("starttls"), connections + 1);
}

// When a server goes silent, whoever lets go of the last reference to a transport must not wait
// for it: neither the caller that drops a transport nor a failed send that drops its account's.
TEST_F(smtpDelivery, ReleasingATransportNeverWaitsForASilentServer) {
  const std::string account = saved_account("release");
  auto settings = config("plain", SmtpSecurity::none, kPeerUser, "");
  settings.timeout_seconds = 5;
  // Leaves several idle connections whose server will not answer QUIT, so saying goodbye on even
  // one of them would take the full 5 s.
  fill_pool_with_hushed_connections(account, settings, 3);
  auto transport = get_or_create_cached_smtp_transport(account, settings);
  ASSERT_TRUE(transport.has_value());
  // The sends run side by side but may still share a connection, so at least two are required and
  // not exactly three.
  ASSERT_GE((*transport)->idle_count(), 2u);
  // Removes the cache's reference. The one held in `transport` is then the last, and dropping it
  // is what destroys the transport.
  invalidate_cached_smtp_transport(account);
  auto start = std::chrono::steady_clock::now();
  // Resets the shared pointer inside the result, so the time taken by closing the idle connections
  // falls on this thread and is measured.
  transport->reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

  // A send that times out after the final dot drops the account's transport with its idle
  // connections: its answer comes after that one time-out.
  fill_pool_with_hushed_connections(account, settings, 3);
  start = std::chrono::steady_clock::now();
  auto failed = send_saved_smtp_test_email(account, message(settings, unique_address("mute")));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(failed.has_value());
  // The lower bound proves that the send really ran into its time-out. The upper bound leaves no
  // room for a second one, whether on the same connection or on one of the idle ones.
  EXPECT_GE(elapsed, 4500ms);
  EXPECT_LT(elapsed, 9s) << failed.error();
}

// Covers a missing credential, the tidying of the account key, and the connection that a
// successful test leaves behind.
TEST_F(smtpDelivery, SavedCredentialCommands) {
  const std::string missing = fresh_account("none");
  EXPECT_EQ(test_saved_smtp_connection(missing, config("starttls", SmtpSecurity::start_tls, kPeerUser, "")).error(),
            "No saved SMTP credential was found for this sender account.");
  // Even with no login configured, the saved command insists on a stored credential.
  EXPECT_EQ(send_saved_smtp_test_email(missing, message(config("plain", SmtpSecurity::none, "", ""),
                                                        unique_address("x"))).error(),
            "No saved SMTP credential was found for this sender account.");

  const std::string account = saved_account("probe");
  // The key is found despite the blanks around it. The password given here is wrong, so the
  // success shows that the stored one was used.
  auto test = test_saved_smtp_connection("  " + account + " ", config("starttls", SmtpSecurity::start_tls, kPeerUser, "ignored"));
  ASSERT_TRUE(test.has_value()) << test.error();
  EXPECT_TRUE(test->success);
  auto cached = get_or_create_cached_smtp_transport(account, config("starttls", SmtpSecurity::start_tls, kPeerUser, ""));
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ((*cached)->connection_count(), 1u);
  // The connection that the test opened is back in the pool, ready for the account's next send.
  EXPECT_EQ((*cached)->idle_count(), 1u) << "the connection test left the transport cache alone";
}

// The stored password is sent only to the server and user it was entered for: the save command
// names them, and a saved test or send that names another host, port or user is refused before
// any connection, so no AUTH ever carries it there.
TEST_F(smtpDelivery, AStoredPasswordOnlyGoesToTheServerItWasEnteredFor) {
  commands::CommandTable table;
  register_smtp_commands(table);
  commands::WorkerPool pool;
  commands::Dispatcher dispatcher(std::move(table), pool);
  // Nothing is saved under this key yet: the dispatched command below stores the password together
  // with its server.
  const std::string account = fresh_account("bound");
  auto bound = config("plain", SmtpSecurity::none, kPeerUser, "");
  auto saved = std::make_shared<Answers>();
  // The host is given with blanks around it, while the later calls use it without. They match
  // because both sides are normalised before they are compared.
  ASSERT_TRUE(dispatcher.dispatch(
      "save_smtp_credential",
      Json{{"input",
            {{"accountKey", account},
             {"password", kPeerPassword},
             {"smtp", {{"host", " 127.0.0.1 "}, {"port", bound.port}, {"username", kPeerUser}}}}}},
      saved));
  ASSERT_TRUE(saved->wait_for(1));
  ASSERT_TRUE(saved->all().front().first) << saved->all().front().second;

  auto logins = peer_->logins("plain");
  auto test = test_saved_smtp_connection(account, bound);
  ASSERT_TRUE(test.has_value()) << test.error();
  EXPECT_TRUE(test->success);
  EXPECT_EQ(peer_->logins("plain"), logins + 1);

  struct Case {
    const char* label;
    SmtpConfiguration configuration;
  };
  const Case others[] = {
      {"another host", config("plain", SmtpSecurity::none, kPeerUser, "", "localhost")},
      {"another port", config("grumpy", SmtpSecurity::none, kPeerUser, "")},
      {"another user", config("plain", SmtpSecurity::none, "other@velmora.test", "")},
  };
  for (const auto& c : others) {
    SCOPED_TRACE(c.label);
    // Both counters are watched because the row with the other port points at the second listener;
    // a login on either would mean the password had been sent.
    const auto before_plain = peer_->logins("plain");
    const auto before_grumpy = peer_->logins("grumpy");
    // Built from normalised values, as the message names the host and user in that form.
    const auto expected = unbound_endpoint_error(
        CredentialUse::smtp, CredentialEndpoint::of(c.configuration.host, c.configuration.port, c.configuration.username));
    auto refused = test_saved_smtp_connection(account, c.configuration);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), expected);
    const std::string to = unique_address("bound");
    auto sent = send_saved_smtp_test_email(account, message(c.configuration, to));
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error(), expected);
    EXPECT_EQ(peer_->logins("plain"), before_plain);
    EXPECT_EQ(peer_->logins("grumpy"), before_grumpy);
    EXPECT_TRUE(peer_->messages_to(to).empty());
  }

  // The password typed again for the other server binds it there instead.
  SaveSmtpCredentialInput again;
  again.account_key = account;
  again.password = kPeerPassword;
  again.smtp = CredentialEndpointInput{"localhost", bound.port, kPeerUser};
  ASSERT_TRUE(save_smtp_credential(again));
  EXPECT_TRUE(test_saved_smtp_connection(account, config("plain", SmtpSecurity::none, kPeerUser, "", "localhost")));
  // The new save replaces the binding and does not add to it, so the server that was allowed until
  // now is refused.
  EXPECT_FALSE(test_saved_smtp_connection(account, bound));
}

// Sends broken arguments through the dispatcher, so that argument parsing, account key checks and
// attachment checks are all passed as in a real call, and compares the complete error texts.
TEST_F(smtpDelivery, BadInputIsRefusedAndNothingIsSent) {
  const std::string account = saved_account("badinput");
  commands::CommandTable table;
  register_smtp_commands(table);
  // Has to be read before the table is moved into the dispatcher. The number changes whenever an
  // SMTP command is added or removed.
  EXPECT_EQ(table.size(), 7u);
  commands::WorkerPool pool;
  commands::Dispatcher dispatcher(std::move(table), pool);

  const fs::path big = fs::temp_directory_path() / ("velmora-big-" + std::to_string(getpid()));
  // The file must exist before it can be resized.
  std::ofstream(big).close();
  // 20 MB is 20 * 1024 * 1024 = 20,971,520 bytes, so this is one byte over the limit. Resizing
  // extends the file without writing its contents.
  fs::resize_file(big, 20'971'521);

  const std::string to = unique_address("badinput");
  auto settings = config("plain", SmtpSecurity::none, kPeerUser, "");
  struct Case {
    const char* label;
    // Changes one thing in arguments that are otherwise valid, so the error can be traced to that
    // change.
    std::function<void(Json&)> change;
    std::string expected;
  };
  const Case cases[] = {
      {"oversized attachment",
       [&](Json& a) {
         // The input claims a size of 1 byte. The refusal therefore has to come from the size of
         // the file itself, not from what the caller says.
         a["input"]["attachments"] = Json::array(
             {{{"id", "1"}, {"name", "big.bin"}, {"path", big.string()}, {"size", 1u}, {"contentType", "x/y"}}});
       },
       "Attachment 'big.bin' is larger than the 20 MB Velmora per-file safety limit."},
      {"vanished attachment",
       [&](Json& a) {
         a["input"]["attachments"] = Json::array({{{"id", "1"},
                                                   {"name", "gone.pdf"},
                                                   {"path", "/nonexistent/gone.pdf"},
                                                   {"size", 1u},
                                                   {"contentType", "application/pdf"}}});
       },
       "Attachment 'gone.pdf' is no longer available at its saved location."},
      {"the process environment as an attachment",
       [&](Json& a) {
         // This path exists and the process could open it, so it has to be refused for the kind of
         // file it is. Its contents would otherwise be mailed out with whatever the environment
         // holds.
         a["input"]["attachments"] = Json::array({{{"id", "1"},
                                                   {"name", "environ.txt"},
                                                   {"path", "/proc/self/environ"},
                                                   {"size", 1u},
                                                   {"contentType", "text/plain"}}});
       },
       "Attachment 'environ.txt' is not a readable file."},
      {"a relative attachment path",
       [&](Json& a) {
         // The file exists, but only its name is given. Resolving that would depend on the current
         // directory, so the path is treated as one that leads nowhere.
         a["input"]["attachments"] = Json::array(
             {{{"id", "1"}, {"name", "rel.bin"}, {"path", big.filename().string()}, {"size", 1u}, {"contentType", "x/y"}}});
       },
       "Attachment 'rel.bin' is no longer available at its saved location."},
      {"empty account key", [](Json& a) { a["accountKey"] = "  "; }, "Credential account key is required."},
      {"321-byte account key", [](Json& a) { a["accountKey"] = std::string(321, 'k'); },
       "Credential account key is too long."},
      {"port 0", [](Json& a) { a["input"]["configuration"]["port"] = 0u; }, "SMTP port must be greater than zero."},
      {"missing account key", [](Json& a) { a.erase("accountKey"); },
       "invalid args `accountKey` for command `send_saved_smtp_test_email`: command send_saved_smtp_test_email "
       "missing required key accountKey"},
      {"security in other letter case", [](Json& a) { a["input"]["configuration"]["security"] = "None"; },
       "invalid args `input` for command `send_saved_smtp_test_email`: unknown variant `None`, expected one of "
       "`implicitTls`, `startTls` or `none`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Built anew for each case, so that one change does not carry over into the next.
    Json args = dispatch_args(account, settings, to);
    c.change(args);
    auto answer = std::make_shared<Answers>();
    // Even malformed arguments are accepted for dispatch; the refusal arrives as a rejected
    // answer.
    ASSERT_TRUE(dispatcher.dispatch("send_saved_smtp_test_email", args, answer));
    ASSERT_TRUE(answer->wait_for(1));
    auto [ok, text] = answer->all().front();
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, c.expected);
  }
  fs::remove(big);
  // All cases share this recipient, so one look at the end covers every one of them.
  EXPECT_TRUE(peer_->messages_to(to).empty());
}

}  // namespace
}  // namespace velmora::mail
