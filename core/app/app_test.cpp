/*
 * Checks the fixed start-up context, the once-only quit of the menu item and the contents of the
 * production command table. The lifecycle tests share the process-wide flag
 * CONTROLLED_QUIT_IN_PROGRESS: the first expects it to be false on entry and leaves it true, while
 * the second brings it to a known state itself. Exit calls are recorded in a vector and log text
 * in a string stream, so nothing really quits.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "core/app/app_config.h"
#include "core/app/lifecycle.h"

namespace velmora::app {
namespace {

TEST(AppContext, HoldsTheFixedIdentityAndWindow) {
  const auto context = create_app_context();
  EXPECT_EQ(context.product_name, "Velmora");
  EXPECT_EQ(context.version, "0.1.4");
  EXPECT_EQ(context.identifier, "com.velmora.desktop");
  EXPECT_EQ(context.window.label, "main");
  EXPECT_EQ(context.window.title, "Velmora");
  EXPECT_EQ(context.window.width, 1280);
  EXPECT_EQ(context.window.height, 800);
  EXPECT_EQ(context.window.min_width, 1000);
  EXPECT_EQ(context.window.min_height, 680);
  EXPECT_FALSE(context.window.fullscreen);
  EXPECT_EQ(context.opener_schemes, (std::vector<std::string>{"mailto", "tel", "http", "https"}));
}

TEST(AppContext, UpdateEndpointCarriesTheRunningVersionLast) {
  const auto context = create_app_context();
  ASSERT_EQ(context.updater.endpoints.size(), 1u);
  const auto url = update_endpoint_url(context.updater.endpoints[0], "linux", "x86_64", context.version);
  // The stored path "/api/updater/stable/{{target}}/{{arch}}/{{current_version}}" becomes this
  // text; the search ignores the origin in front of it.
  EXPECT_NE(url.find("/api/updater/stable/linux/x86_64/0.1.4"), std::string::npos) << url;
  // The text behind the last slash must be the bare version, so nothing may follow it in the
  // template, not even a query.
  EXPECT_EQ(url.substr(url.rfind('/') + 1), "0.1.4");
  // Pins the length of the encoded key, so a character lost or added while editing the constant
  // shows up here.
  EXPECT_EQ(context.updater.pubkey.size(), 152u);
}

TEST(Lifecycle, OnlyTheExactQuitIdQuitsAndOnlyOnce) {
  std::ostringstream out;
  std::vector<int> exits;
  auto exit_app = [&](int code) { exits.push_back(code); };

  // Near misses of the id: other capitals, a trailing space, a different item and an empty id.
  // They must neither exit nor set the flag, or the real item would be ignored afterwards.
  for (auto id : {"Velmora-Controlled-Quit", "velmora-controlled-quit ", "about", ""})
    EXPECT_FALSE(handle_menu_event(id, out, exit_app)) << id;
  EXPECT_TRUE(exits.empty());
  EXPECT_FALSE(CONTROLLED_QUIT_IN_PROGRESS.load());

  EXPECT_TRUE(handle_menu_event("velmora-controlled-quit", out, exit_app));
  // The flag is already set, so the same id is now refused; the checks below prove one exit with
  // code 0 and one log line.
  EXPECT_FALSE(handle_menu_event("velmora-controlled-quit", out, exit_app));
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_EQ(out.str(), "[Velmora Lifecycle] Controlled application quit requested.\n");
  EXPECT_TRUE(CONTROLLED_QUIT_IN_PROGRESS.load());
}

TEST(Lifecycle, AQuitTheUserCalledOffLetsTheItemQuitAgainOnce) {
  std::ostringstream out;
  std::vector<int> exits;
  auto exit_app = [&](int code) { exits.push_back(code); };
  // If the flag was clear, this call quits and logs; if it was set, the call does nothing. Either
  // way the flag is now true, and clearing both recorders drops whatever the call left behind.
  handle_menu_event("velmora-controlled-quit", out, exit_app);  // a quit in progress, whether or not it was before
  exits.clear();
  out.str("");
  EXPECT_FALSE(handle_menu_event("velmora-controlled-quit", out, exit_app));
  EXPECT_TRUE(exits.empty());

  withdraw_controlled_quit();  // the user chose to stay
  EXPECT_FALSE(CONTROLLED_QUIT_IN_PROGRESS.load());
  // With the flag withdrawn, the next choice starts a quit and sets the flag again, so the one
  // after it is refused.
  EXPECT_TRUE(handle_menu_event("velmora-controlled-quit", out, exit_app));
  EXPECT_FALSE(handle_menu_event("velmora-controlled-quit", out, exit_app));
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_EQ(out.str(), "[Velmora Lifecycle] Controlled application quit requested.\n");
}

}  // namespace
}  // namespace velmora::app

#include "core/app/command_table.h"

namespace velmora::app {
namespace {

// Twenty asynchronous and 22 synchronous names must give a table of 42 entries. The size check
// catches an additional command, the lookups a missing or renamed one, so a new command has to be
// entered in one of the lists.
TEST(ProductionCommandTable, HoldsExactlyTheApplicationsCommands) {
  const std::vector<std::string> async_commands = {
      "test_smtp_connection", "send_smtp_test_email", "save_smtp_credential", "has_smtp_credential",
      "delete_smtp_credential", "send_zoho_mail_email", "test_saved_smtp_connection", "send_saved_smtp_test_email",
      "test_saved_imap_connection", "scan_saved_imap_bounces", "scan_saved_imap_replies",
      "import_google_oauth_configuration", "connect_google_oauth", "send_google_oauth_email",
      "verify_google_oauth_connection", "connect_microsoft_oauth", "verify_microsoft_oauth_connection",
      "send_microsoft_graph_email", "connect_zoho_oauth", "verify_zoho_oauth_connection"};
  const std::vector<std::string> sync_commands = {
      "release_get_json", "save_analytics_csv", "pick_email_attachments", "write_generated_pdf_attachment",
      "remove_generated_pdf_attachment", "get_google_oauth_configuration", "has_google_oauth_credential",
      "delete_google_oauth_credential", "delete_custom_google_oauth_configuration",
      "get_microsoft_oauth_configuration", "has_microsoft_oauth_credential", "delete_microsoft_oauth_credential",
      "save_custom_microsoft_oauth_configuration", "delete_custom_microsoft_oauth_configuration",
      "get_zoho_oauth_configuration", "has_zoho_oauth_credential", "delete_zoho_oauth_credential",
      "save_custom_zoho_oauth_configuration", "delete_custom_zoho_oauth_configuration", "record_accepted_sends",
      "read_accepted_sends", "forget_accepted_sends"};

  // Entries are looked up and never run here, so null dialogs and a directory that does not exist
  // are enough.
  const auto table = production_command_table(nullptr, "/nonexistent/velmora");
  EXPECT_EQ(table.size(), async_commands.size() + sync_commands.size());
  for (const auto& name : async_commands) {
    const auto* command = table.find(name);
    ASSERT_NE(command, nullptr) << name;
    EXPECT_EQ(command->mode, commands::Mode::async) << name;
    // An asynchronous command must also carry a task name; for synchronous ones the test makes no
    // such demand.
    EXPECT_FALSE(command->task_name.empty()) << name;
  }
  for (const auto& name : sync_commands) {
    const auto* command = table.find(name);
    ASSERT_NE(command, nullptr) << name;
    EXPECT_EQ(command->mode, commands::Mode::sync) << name;
  }
}

}  // namespace
}  // namespace velmora::app
