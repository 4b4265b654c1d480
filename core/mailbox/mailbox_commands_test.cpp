/*
 * Checks the mailbox commands from JSON arguments to answer text, and the rules of the IMAP
 * configuration they take, without a mail server. The command cases all end in an error: some in
 * argument decoding, others in the password lookup, so each expected text also shows how far a
 * call got. The password tests swap the process-wide credential store for one in memory and put it
 * back afterwards. The configuration tests call the decoding, time limit, validation and address
 * functions directly.
 */
#include "core/mailbox/mailbox_commands.h"

#include <gtest/gtest.h>

#include "core/mail/smtp_password_store.h"
#include "core/mailbox/command_test_support.h"
#include "core/mailbox/imap_configuration.h"
#include "core/platform/memory_credential_store.h"

namespace velmora::mailbox {
namespace {

using velmora::commands::Json;
using testing::call_mailbox_command;

// The size check catches a command added without a row here, and the rows catch one that was
// renamed or lost its task name.
TEST(MailboxCommands, RegistersThreeAsynchronousCommandsWithTheirTaskNames) {
  velmora::commands::CommandTable table;
  register_mailbox_commands(table);
  EXPECT_EQ(table.size(), 3u);
  const std::pair<const char*, const char*> expected[] = {
      {"test_saved_imap_connection", "Saved IMAP connection"},
      {"scan_saved_imap_bounces", "Mailbox bounce-scan"},
      {"scan_saved_imap_replies", "Mailbox reply-scan"},
  };
  for (const auto& [name, task] : expected) {
    const auto* command = table.find(name);
    // Has to be an ASSERT: the next lines dereference the pointer, and a null one would crash the
    // test run.
    ASSERT_NE(command, nullptr) << name;
    EXPECT_EQ(command->mode, velmora::commands::Mode::async);
    EXPECT_EQ(command->task_name, task);
  }
}

// As the bridge delivers it: parsed from JSON text (non-negative numbers are unsigned there).
Json json(const char* text) { return *velmora::commands::parse_json_strict(text); }

// Builds a new valid object on each call, so a test can spoil one field of its copy and leave the
// others as they are.
Json configuration() {
  return json(R"({"host":"127.0.0.1","port":1,"username":"sender@example.test","security":"implicitTls"})");
}

// Each case is refused while its arguments are decoded, and the whole message is compared, since
// it names both the argument and the command. With an empty object two required keys are missing,
// and the error names `accountKey`, the first one declared.
TEST(MailboxCommands, RejectsArgumentsBeforeTheBodyRuns) {
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  Json bad_security = configuration();
  bad_security["security"] = "startTls";
  Json no_port = configuration();
  no_port.erase("port");
  Json big_port = configuration();
  // A u16 ends at 65535, so 70000 must be refused and not wrapped to 4464.
  big_port["port"] = 70000u;
  const Case cases[] = {
      {"scan_saved_imap_bounces", Json::object(),
       "invalid args `accountKey` for command `scan_saved_imap_bounces`: command scan_saved_imap_bounces missing "
       "required key accountKey"},
      {"test_saved_imap_connection", Json{{"accountKey", "a@example.org"}},
       "invalid args `configuration` for command `test_saved_imap_connection`: command test_saved_imap_connection "
       "missing required key configuration"},
      {"scan_saved_imap_bounces", Json{{"accountKey", "a@example.org"}, {"configuration", configuration()}, {"maxMessages", json("-1")}},
       "invalid args `maxMessages` for command `scan_saved_imap_bounces`: invalid value: integer `-1`, expected u32"},
      {"scan_saved_imap_replies", Json{{"accountKey", "a@example.org"}, {"configuration", configuration()}, {"maxMessages", 1.5}},
       "invalid args `maxMessages` for command `scan_saved_imap_replies`: invalid type: floating point `1.5`, expected u32"},
      {"test_saved_imap_connection", Json{{"accountKey", "a@example.org"}, {"configuration", bad_security}},
       "invalid args `configuration` for command `test_saved_imap_connection`: unknown variant `startTls`, expected "
       "`implicitTls`"},
      {"test_saved_imap_connection", Json{{"accountKey", "a@example.org"}, {"configuration", no_port}},
       "invalid args `configuration` for command `test_saved_imap_connection`: missing field `port`"},
      {"test_saved_imap_connection", Json{{"accountKey", "a@example.org"}, {"configuration", big_port}},
       "invalid args `configuration` for command `test_saved_imap_connection`: invalid value: integer `70000`, "
       "expected u16"},
  };
  // The arguments are printed on failure because several cases share a command name.
  for (const auto& c : cases) {
    const auto answer = call_mailbox_command(c.command, c.args);
    EXPECT_FALSE(answer.resolved) << c.args.dump();
    EXPECT_EQ(answer.text, c.error);
  }
}

// Gives each test an empty in-memory store as the process default. `store_` keeps a handle on the
// same object, so a test can write entries that the commands then read.
class SavedPasswords : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_shared<velmora::platform::MemoryCredentialStore>();
    velmora::platform::set_default_credential_store(store_);
  }
  // The default is global to the process; without this reset, later tests would go on using this
  // fixture's store.
  void TearDown() override { velmora::platform::set_default_credential_store(nullptr); }
  std::shared_ptr<velmora::platform::MemoryCredentialStore> store_;
};

// Nothing is saved here, so a real key finds no entry, while a key of blanks is refused as
// missing. Both texts must come out of all three commands without added words.
TEST_F(SavedPasswords, PasswordFailuresRejectEachCommandUnchanged) {
  for (const char* command : {"test_saved_imap_connection", "scan_saved_imap_bounces", "scan_saved_imap_replies"}) {
    auto missing = call_mailbox_command(command, Json{{"accountKey", "nobody-saved@example.org"}, {"configuration", configuration()}});
    EXPECT_FALSE(missing.resolved);
    EXPECT_EQ(missing.text, "No saved SMTP credential was found for this sender account.") << command;

    auto blank_key = call_mailbox_command(command, Json{{"accountKey", "   "}, {"configuration", configuration()}});
    EXPECT_EQ(blank_key.text, "Credential account key is required.") << command;
  }
}

TEST_F(SavedPasswords, AnEmptySavedPasswordFailsBeforeAnyNetworkTraffic) {
  // Stored under the normalised key, where the password store reads it. Port 1 on loopback is
  // closed, so reaching the network would give a connection error instead.
  ASSERT_TRUE(store_->write("com.velmora.desktop.smtp", "empty-password@example.org", ""));
  // The spaces and capitals in this key must lead to the entry written above in lower case.
  // `maxMessages` is sent to the connection test as well, which declares no such argument, so an
  // undeclared key must not cause an error.
  for (const char* command : {"test_saved_imap_connection", "scan_saved_imap_bounces", "scan_saved_imap_replies"}) {
    auto answer = call_mailbox_command(command, Json{{"accountKey", " Empty-Password@Example.org "},
                                                     {"configuration", configuration()}, {"maxMessages", nullptr}});
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.text, "The saved account credential is empty.") << command;
  }
}

// A null `timeoutSeconds` decodes to the same state as a missing one, and a JSON value that is not
// an object fails instead of giving a default configuration.
TEST(ImapConfiguration, DecodesAndIgnoresUnknownKeys) {
  Json value = configuration();
  value["timeoutSeconds"] = nullptr;
  value["extra"] = "ignored";
  auto decoded = ImapConfiguration::from_json(value);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->host, "127.0.0.1");
  EXPECT_EQ(decoded->port, 1);
  EXPECT_EQ(decoded->timeout_seconds, std::nullopt);
  EXPECT_FALSE(ImapConfiguration::from_json(Json("text")));
}

// An unset limit gives 30 seconds; a set one is clamped, so 4 becomes 5 and 500 becomes 120.
// `UINT64_MAX` shows that the clamp comes before any narrowing to a signed count, where the value
// could turn negative.
TEST(ImapConfiguration, TimeLimitIsHeldWithin5To120Seconds) {
  const std::pair<std::optional<std::uint64_t>, int> cases[] = {
      {std::nullopt, 30}, {0, 5}, {4, 5}, {5, 5}, {60, 60}, {120, 120}, {500, 120}, {UINT64_MAX, 120}};
  for (const auto& [value, seconds] : cases) {
    ImapConfiguration c;
    c.timeout_seconds = value;
    EXPECT_EQ(imap_timeout(c).count(), seconds);
  }
}

// The rules run in the order host, port, username. The first row breaks all three and must report
// the host; each later row repairs the field before it.
TEST(ImapConfiguration, ValidationTakesTheFirstBrokenRule) {
  struct Case {
    std::string host;
    std::uint16_t port;
    std::string username;
    std::optional<std::string> error;
  };
  // Blank text counts as missing, including the non-ASCII username in the third row. Blanks around
  // real text pass, as the last row shows.
  const Case cases[] = {
      {" \t", 0, "", "IMAP host is required."},
      {"imap.example.org", 0, "", "IMAP port must be greater than zero."},
      {"imap.example.org", 993, "\xE3\x80\x80", "IMAP username is required."},
      {" imap.example.org ", 993, " me@example.org ", std::nullopt},
  };
  for (const auto& c : cases) {
    ImapConfiguration configuration;
    configuration.host = c.host;
    configuration.port = c.port;
    configuration.username = c.username;
    EXPECT_EQ(validate_imap_configuration(configuration), c.error) << c.host << "|" << c.port << "|" << c.username;
  }
  // The own address is trimmed and lower-cased, which lets it be compared with addresses written
  // in another case.
  ImapConfiguration mixed;
  mixed.username = "  Me@Example.ORG ";
  EXPECT_EQ(own_address(mixed), "me@example.org");
}

}  // namespace
}  // namespace velmora::mailbox
