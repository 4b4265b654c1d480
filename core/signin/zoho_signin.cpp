/*
 * Connects a Zoho sender: it sends the user through the browser consent page, exchanges the
 * returned code for tokens, looks up the mail account and stores the refresh token as a
 * credential. The redirect may move the flow to another data centre than the configured one, so
 * the token server and the mail server are settled after the callback. The credential is written
 * last, once the tokens, the address and the expected account have been checked, so a failure
 * before that leaves an existing credential as it was.
 */
#include "core/signin/zoho_signin.h"

#include "core/commands/decode.h"
#include "core/mail/provider_text.h"
#include "core/signin/oauth_credentials.h"
#include "core/signin/provider_json.h"
#include "core/signin/zoho_client_configuration.h"
#include "core/signin/zoho_regions.h"

namespace velmora::signin {

using commands::FieldReader;
using commands::Json;

namespace {

// The envelope around the account list. An answer without "data" is a decoding error, while an
// empty list decodes and gets its own message from the caller.
struct ZohoAccountsResponse {
  std::vector<ZohoMailAccount> data;
  static std::expected<ZohoAccountsResponse, std::string> from_json(const Json& value) {
    ZohoAccountsResponse out;
    FieldReader reader(value, "ZohoAccountsResponse");
    reader.required("data", out.data);
    return reader.finish(std::move(out));
  }
};

}  // namespace

// No field is required, because Zoho can report a refusal with status 200 and just "error" set.
// Callers have to check for the tokens they need.
std::expected<ZohoTokenResponse, std::string> ZohoTokenResponse::from_json(const Json& value) {
  ZohoTokenResponse out;
  FieldReader reader(value, "ZohoTokenResponse");
  reader.optional("access_token", out.access_token)
      .optional("refresh_token", out.refresh_token)
      .optional("scope", out.scope)
      .optional("api_domain", out.api_domain)
      .optional("error", out.error);
  return reader.finish(std::move(out));
}

// The account id alone is mandatory; the helpers below choose among whichever addresses and names
// were sent.
std::expected<ZohoMailAccount, std::string> ZohoMailAccount::from_json(const Json& value) {
  ZohoMailAccount out;
  FieldReader reader(value, "ZohoMailAccount");
  reader.required("accountId", out.account_id)
      .optional("primaryEmailAddress", out.primary_email_address)
      .optional("mailboxAddress", out.mailbox_address)
      .optional("incomingUserName", out.incoming_user_name)
      .optional("displayName", out.display_name)
      .optional("accountDisplayName", out.account_display_name)
      .optional("enabled", out.enabled)
      .optional("type", out.type);
  return reader.finish(std::move(out));
}

// Comma-separated, the form the consent page is given. It also stands in for the granted scopes
// when the token answer names none.
std::string zoho_requested_scopes() { return "ZohoMail.accounts.READ,ZohoMail.messages.CREATE"; }

std::expected<ZohoMailAccount, std::string> fetch_zoho_account(mail::HttpClient& client, std::string_view access_token,
                                                               std::string_view mail_api_base_url) {
  // Zoho's APIs expect the scheme "Zoho-oauthtoken" here in place of the usual "Bearer".
  auto answer = client.send(mail::HttpRequest::get(std::string(mail_api_base_url) + "/api/accounts")
                                .header("Authorization", "Zoho-oauthtoken " + std::string(access_token))
                                .header("Accept", "application/json"));
  if (!answer) {
    // Tells a request that got no answer from one whose answer broke off while being read.
    if (answer.error().stage == mail::HttpFailure::Stage::no_answer)
      return std::unexpected("Velmora could not retrieve Zoho Mail accounts: " + answer.error().text);
    return std::unexpected("Could not read Zoho Mail account response: " + answer.error().text);
  }
  if (!answer->is_success())
    return std::unexpected("Zoho Mail rejected the account lookup (HTTP " + std::to_string(answer->status) +
                           "): " + answer->body_text());
  auto accounts = decode_json_text<ZohoAccountsResponse>(answer->body);
  if (!accounts) return std::unexpected("Zoho Mail returned an invalid account response: " + accounts.error());
  if (accounts->data.empty()) return std::unexpected(std::string("Zoho Mail did not return an enabled mailbox account."));
  // Takes the first account that is enabled and of type ZOHO_ACCOUNT; a missing flag or type
  // counts in its favour. Given a disabled account followed by one with neither field, the second
  // is chosen.
  for (const auto& account : accounts->data) {
    const bool enabled = account.enabled.value_or(true);
    const bool mailbox = !account.type || *account.type == "ZOHO_ACCOUNT";
    if (enabled && mailbox) return account;
  }
  // With no suitable account the first one is used. The check for an empty list above is what
  // makes front() valid.
  return accounts->data.front();
}

// Presence decides, in the order primary address, mailbox address, incoming user name. The result
// is trimmed and lower-cased so that it compares with the expected key; an empty one means no
// address, which the sign-in treats as an error.
std::string zoho_account_email(const ZohoMailAccount& account) {
  const std::optional<std::string>& chosen = account.primary_email_address ? account.primary_email_address
                                             : account.mailbox_address     ? account.mailbox_address
                                                                           : account.incoming_user_name;
  return chosen ? mail::unicode_trim_lower(*chosen) : std::string();
}

std::string zoho_account_name(const ZohoMailAccount& account) {
  // The operands are members of the same type, so the reference binds to one of them without a
  // copy.
  const std::optional<std::string>& chosen = account.display_name ? account.display_name : account.account_display_name;
  if (chosen && !mail::is_blank(*chosen)) return *chosen;
  return "Zoho Sender";
}

std::vector<std::string> split_zoho_scopes(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // The loop runs one step past the last character so that the final piece is closed too, and the
  // size test comes first to keep text[i] in range. For "a, b" it takes "a" at i = 1, skips the
  // empty piece at i = 2 and takes "b" at i = 4.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',' || text[i] == ' ') {
      const std::string_view piece = text.substr(start, i - start);
      if (!mail::is_blank(piece)) pieces.emplace_back(piece);
      start = i + 1;
    }
  }
  return pieces;
}

std::expected<commands::ZohoOAuthConnectionResult, std::string> run_zoho_oauth_connection(
    const std::optional<std::string>& expected_account_key, const std::string& configuration_source,
    const SignInOptions& options) {
  // Client and region are resolved first, so a missing configuration fails before a port is opened
  // or a browser started.
  auto configuration = zoho_configuration_for_source(configuration_source);
  if (!configuration) return std::unexpected(configuration.error());
  auto configured = zoho_region_endpoints(configuration->region);
  if (!configured) return std::unexpected(configured.error());

  // Bound before the browser opens, so that a quick redirect already finds a listener.
  auto listener = LoopbackListener::bind(kZohoCallbackPort);
  if (!listener)
    return std::unexpected("Velmora could not start the Zoho OAuth callback listener on port " +
                           std::to_string(kZohoCallbackPort) + ": " + listener.error() +
                           ". Close any app using that port and try again.");
  // Sent both with the authorization request and with the code exchange; OAuth requires the two
  // values to be identical.
  const std::string redirect_uri = "http://localhost:" + std::to_string(kZohoCallbackPort);

  // The challenge and state go out through the browser, while the verifier stays in this process
  // until the exchange, where it proves that the same client asked for the code.
  const PkceValues pkce = new_pkce_values();
  // "offline" asks for a refresh token and "consent" shows the approval page again, since a
  // repeated sign-in may otherwise return no refresh token.
  auto address = authorization_address(configured->accounts_base_url + "/oauth/v2/auth",
                                       {
                                           {"client_id", configuration->client_id},
                                           {"redirect_uri", redirect_uri},
                                           {"response_type", "code"},
                                           {"scope", zoho_requested_scopes()},
                                           {"access_type", "offline"},
                                           {"prompt", "consent"},
                                           {"state", pkce.state},
                                           {"code_challenge", pkce.challenge},
                                           {"code_challenge_method", "S256"},
                                       });
  if (!address) return std::unexpected(address.error());

  launch_browser(options.opener, *address, "Zoho");
  // The listener is handed over with the move and must not be used here afterwards.
  auto callback = wait_for_callback(std::move(*listener), pkce.state, kZohoCallbackTexts, options.limits);
  if (!callback) return std::unexpected(callback.error());

  // The token server: the redirect's accounts server only when it is one of the known data
  // centres, so a forged value cannot send the code and verifier elsewhere.
  std::string token_server = configured->accounts_base_url;
  if (auto server = callback->query.find("accounts-server"); server != callback->query.end())
    if (auto known = zoho_region_by_accounts_base_url(server->second)) token_server = known->accounts_base_url;
  // Still raw text from the redirect at this point; it is checked after the exchange, where the
  // mail server is chosen.
  std::string region_source = configuration->region;
  if (auto location = callback->query.find("location"); location != callback->query.end())
    region_source = location->second;

  auto client = mail::HttpClient::create(mail::signin_client_settings());
  if (!client) return std::unexpected("Could not initialize the Zoho OAuth client: " + client.error());

  // There is no client secret, as this is a public client; the verifier takes its place.
  auto answer = (*client)->send(mail::HttpRequest::post_form(token_server + "/oauth/v2/token",
                                                             {{"client_id", configuration->client_id},
                                                              {"code", callback->code},
                                                              {"code_verifier", pkce.verifier},
                                                              {"grant_type", "authorization_code"},
                                                              {"redirect_uri", redirect_uri}}));
  if (!answer) {
    if (answer.error().stage == mail::HttpFailure::Stage::no_answer)
      return std::unexpected("Zoho token exchange network error: " + answer.error().text);
    return std::unexpected("Could not read Zoho token response: " + answer.error().text);
  }
  if (!answer->is_success())
    return std::unexpected("Zoho rejected the OAuth token exchange (HTTP " + std::to_string(answer->status) +
                           "): " + answer->body_text());
  auto tokens = decode_json_text<ZohoTokenResponse>(answer->body);
  if (!tokens) return std::unexpected("Zoho returned an invalid OAuth token response: " + tokens.error());
  // Prefers Zoho's own "error" text and falls back to the whole body when that is absent.
  if (!tokens->access_token)
    return std::unexpected("Zoho did not return an access token: " + tokens->error.value_or(answer->body_text()));
  // An access token alone would do for this run but not for later sends, so the sign-in stops
  // before anything is stored.
  if (!tokens->refresh_token)
    return std::unexpected(std::string(
        "Zoho did not return an offline refresh token. Revoke the existing app grant if necessary, then reconnect and "
        "approve consent again."));

  // An unknown location falls back to the configured region; "eu" with us configured leads to the
  // eu mail server.
  const std::string region = validate_zoho_region(region_source).value_or(configuration->region);
  auto final_endpoints = zoho_region_endpoints(region);
  if (!final_endpoints) return std::unexpected(final_endpoints.error());

  auto account = fetch_zoho_account(**client, *tokens->access_token, final_endpoints->mail_api_base_url);
  if (!account) return std::unexpected(account.error());
  const std::string email = zoho_account_email(*account);
  if (email.empty())
    return std::unexpected(std::string("Zoho Mail did not return a primary email address for the connected account."));
  // Applies to reconnecting an existing sender. Both sides are normalised, so capitals do not
  // matter, and a different account is refused before it can be saved.
  if (expected_account_key && mail::unicode_trim_lower(*expected_account_key) != email)
    return std::unexpected("You authorized " + email + ", but Velmora expected " + *expected_account_key +
                           ". Select the original Zoho account to reconnect it.");

  StoredZohoOAuthCredential credential;
  credential.refresh_token = *tokens->refresh_token;
  // The granted scopes may differ from the requested ones, so the answer's list is preferred.
  credential.scopes = split_zoho_scopes(tokens->scope.value_or(zoho_requested_scopes()));
  credential.provider_account_id = account->account_id;
  credential.email = email;
  credential.connected_at = rfc3339_utc_now();
  credential.configuration_source = configuration_source;
  credential.region = final_endpoints->region;
  // The server that issued the tokens is kept, because later refreshes post to the address stored
  // here and not to that of the configured region.
  credential.accounts_base_url = token_server;
  credential.mail_api_base_url = final_endpoints->mail_api_base_url;
  // A failed save fails the whole sign-in, since the refresh token would otherwise be lost.
  if (auto saved = save_zoho_oauth_credential(credential); !saved) return std::unexpected(saved.error());

  // Filled from the saved credential where possible, so that what is shown agrees with what was
  // stored. The tokens themselves are not part of the result.
  commands::ZohoOAuthConnectionResult result;
  result.success = true;
  result.email = email;
  result.name = zoho_account_name(*account);
  result.provider_account_id = account->account_id;
  result.scopes = credential.scopes;
  result.connected_at = credential.connected_at;
  result.configuration_source = configuration_source;
  result.region = credential.region;
  result.api_base_url = credential.mail_api_base_url;
  result.message = "Zoho Mail was connected securely. The refresh token is stored in the operating-system credential store.";
  return result;
}

}  // namespace velmora::signin
