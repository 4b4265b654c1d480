/*
 * Runs the sign-in commands the way a caller does, by name and JSON arguments through a real
 * dispatcher and worker pool. An Answer object turns the resolve or reject that comes back into
 * one string, which the tests compare whole. The tests check the table itself, then argument
 * decoding and short answers, then a full Google connect against the fake provider. The fixture
 * swaps in an empty in-memory credential store for each test.
 */
#include "core/signin/signin_commands.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "core/commands/worker_pool.h"
#include "core/signin/browser_launch.h"
#include "core/signin/oauth_credentials.h"
#include "core/signin/provider_fake_peer.h"

namespace velmora::signin {
namespace {

using namespace std::chrono_literals;
using commands::Json;
using testing::CredentialStoreScope;
using testing::EnvironmentScope;
using testing::ProviderFake;
using testing::ScriptedBrowser;

// Keeps the one answer of a call.
class Answer final : public commands::Resolver {
 public:
  // The prefix puts the kind of answer and its payload into one comparable string. "resolve: " is
  // nine characters long, which is what the connect test cuts off before it parses the JSON.
  void resolve(std::string result_json) override { set("resolve: " + result_json); }
  void reject(std::string message) override { set("reject: " + message); }
  // Blocks the test thread until an answer is there. The predicate is checked before sleeping, so
  // an answer that came earlier is not missed, and after 30 seconds a marker text is returned so
  // the test fails instead of hanging.
  std::string wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 30s, [this] { return text_.has_value(); });
    return text_.value_or("<no answer>");
  }

 private:
  // Stores and notifies under the mutex, since async commands may answer from another thread. A
  // second answer would replace the first.
  void set(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> text_;
};

class SignInCommands : public ::testing::Test {
 protected:
  // The dispatcher is built from pool_, so pool_ has to stay declared before dispatcher_: members
  // are built in declaration order.
  SignInCommands() : dispatcher_(table(), pool_) {}
  static commands::CommandTable table() {
    commands::CommandTable t;
    register_signin_commands(t);
    return t;
  }
  // A false from dispatch is recorded as a failure but does not end the call, so without an answer
  // it still waits the full 30 seconds.
  std::string call(std::string_view name, const Json& args) {
    auto answer = std::make_shared<Answer>();
    EXPECT_TRUE(dispatcher_.dispatch(name, args, answer)) << name;
    return answer->wait();
  }

  commands::WorkerPool pool_;
  commands::Dispatcher dispatcher_;
  CredentialStoreScope store_;
};

TEST_F(SignInCommands, RegistersEveryCommandWithItsModeAndTaskName) {
  struct Row {
    const char* name;
    commands::Mode mode;
    const char* task;
  };
  using commands::Mode;
  const std::vector<Row> rows = {
      {"connect_google_oauth", Mode::async, "Google OAuth"},
      {"connect_microsoft_oauth", Mode::async, "Microsoft OAuth"},
      {"connect_zoho_oauth", Mode::async, "Zoho OAuth"},
      {"delete_custom_google_oauth_configuration", Mode::sync, ""},
      {"delete_custom_microsoft_oauth_configuration", Mode::sync, ""},
      {"delete_custom_zoho_oauth_configuration", Mode::sync, ""},
      {"delete_google_oauth_credential", Mode::sync, ""},
      {"delete_microsoft_oauth_credential", Mode::sync, ""},
      {"delete_zoho_oauth_credential", Mode::sync, ""},
      {"get_google_oauth_configuration", Mode::sync, ""},
      {"get_microsoft_oauth_configuration", Mode::sync, ""},
      {"get_zoho_oauth_configuration", Mode::sync, ""},
      {"has_google_oauth_credential", Mode::sync, ""},
      {"has_microsoft_oauth_credential", Mode::sync, ""},
      {"has_zoho_oauth_credential", Mode::sync, ""},
      {"import_google_oauth_configuration", Mode::async, "Google OAuth configuration"},
      {"save_custom_microsoft_oauth_configuration", Mode::sync, ""},
      {"save_custom_zoho_oauth_configuration", Mode::sync, ""},
      {"verify_google_oauth_connection", Mode::async, "Google OAuth verification"},
      {"verify_microsoft_oauth_connection", Mode::async, "Microsoft OAuth verification"},
      {"verify_zoho_oauth_connection", Mode::async, "Zoho OAuth verification"},
  };
  const auto& registered = dispatcher_.table();
  // Equal sizes plus a successful lookup of each row mean that the table holds these 21 commands
  // and no others. A new command needs a row here.
  EXPECT_EQ(registered.size(), rows.size());
  for (const auto& row : rows) {
    const auto* command = registered.find(row.name);
    // ASSERT rather than EXPECT, because the next lines dereference the pointer.
    ASSERT_NE(command, nullptr) << row.name;
    EXPECT_EQ(command->mode, row.mode) << row.name;
    EXPECT_EQ(command->task_name, row.task) << row.name;
  }
}

// The cases fail or succeed at different depths: a missing key, a missing field inside a record,
// and well-formed arguments that the command itself refuses, such as the blank account key at the
// end.
TEST_F(SignInCommands, DecodeArgumentsAndAnswerWithRecords) {
  EXPECT_EQ(call("has_zoho_oauth_credential", Json::object()),
            "reject: invalid args `accountKey` for command `has_zoho_oauth_credential`: command "
            "has_zoho_oauth_credential missing required key accountKey");
  EXPECT_EQ(call("save_custom_microsoft_oauth_configuration", Json{{"input", {{"tenant", "common"}}}}),
            "reject: invalid args `input` for command `save_custom_microsoft_oauth_configuration`: missing field `clientId`");
  EXPECT_EQ(call("save_custom_zoho_oauth_configuration", Json{{"input", {{"clientId", "z"}, {"region", "eu"}}}}),
            "resolve: {\"success\":true,\"clientIdHint\":\"z\",\"region\":\"eu\",\"accountsBaseUrl\":"
            "\"https://accounts.zoho.eu\",\"mailApiBaseUrl\":\"https://mail.zoho.eu\",\"message\":\"Zoho OAuth "
            "application configuration saved securely.\"}");
  EXPECT_EQ(call("has_microsoft_oauth_credential", Json{{"accountKey", "nobody@example.com"}}),
            "resolve: {\"success\":true,\"credentialExists\":false,\"message\":\"No Microsoft OAuth credential is "
            "stored for this account.\"}");
  EXPECT_EQ(call("import_google_oauth_configuration", Json{{"jsonContents", "{}"}}),
            "reject: The selected file is not a valid Google Desktop OAuth JSON file: missing field `installed`");
  EXPECT_EQ(call("verify_google_oauth_connection", Json{{"accountKey", " "}}), "reject: Google account email is required.");
}

TEST_F(SignInCommands, ConnectRunsTheFlowWithTheStartUpBrowser) {
  ProviderFake::reset();
  // The secret is explicitly unset, so a value inherited from the developer's environment cannot
  // change the run.
  EnvironmentScope environment{{"VELMORA_GOOGLE_CLIENT_ID", "google-client.apps.googleusercontent.com"},
                               {"VELMORA_GOOGLE_CLIENT_SECRET", std::nullopt}};
  ScriptedBrowser browser;
  // The command offers no way to pass an opener, so the scripted browser is installed as the
  // process-wide one.
  set_browser_opener(browser.opener());
  // Without configurationSource the built-in client is used.
  const std::string answer = call("connect_google_oauth", Json{{"expectedAccountKey", nullptr}});
  browser.finish();
  // Taken out again before the local browser is destroyed, so no later test can reach it through
  // the global opener.
  set_browser_opener(nullptr);
  ASSERT_TRUE(answer.starts_with("resolve: ")) << answer;
  const auto result = Json::parse(answer.substr(9));
  EXPECT_EQ(result.at("email"), "sender@example.com");
  EXPECT_EQ(result.at("configurationSource"), "velmora");
  EXPECT_EQ(call("has_google_oauth_credential", Json{{"accountKey", "SENDER@example.com"}}),
            "resolve: {\"success\":true,\"credentialExists\":true,\"message\":\"Google OAuth credential exists.\"}");
}

}  // namespace
}  // namespace velmora::signin
