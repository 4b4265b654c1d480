/*
 * Fills the command table with the sign-in commands of the three providers. Each entry ties a
 * command name to a small lambda and to the JSON keys its parameters are read from, and async
 * entries also carry a task name. The lambdas hold no state: they pass decoded arguments to the
 * provider functions and hand back what those return, a value or an error text. The one decision
 * taken here is which client configuration a connect uses when the caller names none.
 */
#include "core/signin/signin_commands.h"

#include <optional>
#include <string>

#include "core/signin/connection_checks.h"
#include "core/signin/google_client_configuration.h"
#include "core/signin/google_signin.h"
#include "core/signin/microsoft_client_configuration.h"
#include "core/signin/microsoft_signin.h"
#include "core/signin/oauth_credentials.h"
#include "core/signin/zoho_client_configuration.h"
#include "core/signin/zoho_signin.h"

namespace velmora::signin {

namespace {

using commands::Arg;
using commands::async_command;
using commands::sync_command;
using OptionalText = std::optional<std::string>;

// Wraps a plain report as a successful std::expected, for the configuration getters that have no
// error to return. The error side is never filled, so a getter that can fail should return its own
// std::expected instead of going through here.
template <class Report>
std::expected<Report, std::string> always(Report report) {
  return report;
}

}  // namespace

// Arg entries stand in the order of the lambda's parameters, so the two lists must change
// together. The key strings are what callers send: without accountKey, has_zoho_oauth_credential
// is rejected before its lambda runs.
void register_signin_commands(commands::CommandTable& table) {
  // ---- Google
  table.add(sync_command(
      "get_google_oauth_configuration", [] { return always(get_google_oauth_configuration()); }));
  // Takes the text of the JSON file, not a path to it. The text "{}" decodes as an argument but is
  // then rejected by the import for lacking `installed`.
  table.add(async_command(
      "import_google_oauth_configuration", "Google OAuth configuration",
      [](std::string json_contents) { return import_google_configuration(json_contents); },
      Arg<std::string>{"jsonContents"}));
  table.add(sync_command("delete_custom_google_oauth_configuration",
                         [] { return delete_custom_google_oauth_configuration(); }));
  // Both arguments may be absent or null. With {"expectedAccountKey": null} the flow gets no
  // expected account and the source "velmora".
  table.add(async_command(
      "connect_google_oauth", "Google OAuth",
      [](OptionalText expected_account_key, OptionalText source) {
        // value_or fills in only for a missing value; an empty string from the caller is passed on
        // unchanged.
        return run_google_oauth_connection(expected_account_key, source.value_or(kDefaultConfigurationSource));
      },
      Arg<OptionalText>{"expectedAccountKey"}, Arg<OptionalText>{"configurationSource"}));
  table.add(async_command(
      "verify_google_oauth_connection", "Google OAuth verification",
      [](std::string account_key) { return verify_google_oauth_connection(account_key); },
      Arg<std::string>{"accountKey"}));
  table.add(sync_command(
      "has_google_oauth_credential", [](std::string account_key) { return has_google_oauth_credential(account_key); },
      Arg<std::string>{"accountKey"}));
  table.add(sync_command(
      "delete_google_oauth_credential",
      [](std::string account_key) { return delete_google_oauth_credential(account_key); }, Arg<std::string>{"accountKey"}));

  // ---- Microsoft
  table.add(sync_command(
      "get_microsoft_oauth_configuration", [] { return always(get_microsoft_oauth_configuration()); }));
  // The input record is decoded before the lambda is called, so an input without clientId is
  // rejected and nothing is saved.
  table.add(sync_command(
      "save_custom_microsoft_oauth_configuration",
      [](MicrosoftOAuthConfigurationInput input) { return save_custom_microsoft_oauth_configuration(input); },
      Arg<MicrosoftOAuthConfigurationInput>{"input"}));
  table.add(sync_command("delete_custom_microsoft_oauth_configuration",
                         [] { return delete_custom_microsoft_oauth_configuration(); }));
  table.add(async_command(
      "connect_microsoft_oauth", "Microsoft OAuth",
      [](OptionalText expected_account_key, OptionalText source) {
        return run_microsoft_oauth_connection(expected_account_key, source.value_or(kDefaultConfigurationSource));
      },
      Arg<OptionalText>{"expectedAccountKey"}, Arg<OptionalText>{"configurationSource"}));
  table.add(async_command(
      "verify_microsoft_oauth_connection", "Microsoft OAuth verification",
      [](std::string account_key) { return verify_microsoft_oauth_connection(account_key); },
      Arg<std::string>{"accountKey"}));
  table.add(sync_command(
      "has_microsoft_oauth_credential",
      [](std::string account_key) { return has_microsoft_oauth_credential(account_key); }, Arg<std::string>{"accountKey"}));
  table.add(sync_command(
      "delete_microsoft_oauth_credential",
      [](std::string account_key) { return delete_microsoft_oauth_credential(account_key); },
      Arg<std::string>{"accountKey"}));

  // ---- Zoho
  table.add(sync_command("get_zoho_oauth_configuration", [] { return always(get_zoho_oauth_configuration()); }));
  // Zoho's input carries a region beside the client ID, and the region decides the base addresses:
  // "eu" answers with accounts.zoho.eu and mail.zoho.eu.
  table.add(sync_command(
      "save_custom_zoho_oauth_configuration",
      [](ZohoOAuthConfigurationInput input) { return save_custom_zoho_oauth_configuration(input); },
      Arg<ZohoOAuthConfigurationInput>{"input"}));
  table.add(sync_command("delete_custom_zoho_oauth_configuration", [] { return delete_custom_zoho_oauth_configuration(); }));
  table.add(async_command(
      "connect_zoho_oauth", "Zoho OAuth",
      [](OptionalText expected_account_key, OptionalText source) {
        return run_zoho_oauth_connection(expected_account_key, source.value_or(kDefaultConfigurationSource));
      },
      Arg<OptionalText>{"expectedAccountKey"}, Arg<OptionalText>{"configurationSource"}));
  table.add(async_command(
      "verify_zoho_oauth_connection", "Zoho OAuth verification",
      [](std::string account_key) { return verify_zoho_oauth_connection(account_key); }, Arg<std::string>{"accountKey"}));
  table.add(sync_command(
      "has_zoho_oauth_credential", [](std::string account_key) { return has_zoho_oauth_credential(account_key); },
      Arg<std::string>{"accountKey"}));
  table.add(sync_command(
      "delete_zoho_oauth_credential", [](std::string account_key) { return delete_zoho_oauth_credential(account_key); },
      Arg<std::string>{"accountKey"}));
}

}  // namespace velmora::signin
