/*
 * Runs one interactive Microsoft sign-in from start to stored credential. The chosen client
 * configuration gives the endpoints, a loopback listener gives the redirect address, and the
 * browser's callback brings a code that is exchanged for tokens. The access token then fetches the
 * Graph profile, whose address identifies the account, and the refresh token is saved under that
 * address. Each step needs the result of the one before it and the first failure ends the run, so
 * a credential already stored stays untouched until the final save.
 */
#include "core/signin/microsoft_signin.h"

#include "core/commands/decode.h"
#include "core/mail/provider_text.h"
#include "core/signin/microsoft_client_configuration.h"
#include "core/signin/oauth_credentials.h"
#include "core/signin/oauth_endpoints.h"
#include "core/signin/provider_json.h"

namespace velmora::signin {

using commands::FieldReader;
using commands::Json;

std::expected<MicrosoftTokenResponse, std::string> MicrosoftTokenResponse::from_json(const Json& value) {
  MicrosoftTokenResponse out;
  FieldReader reader(value, "MicrosoftTokenResponse");
  // Just the access token is required. A missing refresh token or scope is left for
  // run_microsoft_oauth_connection, which refuses the first and has a fallback for the second.
  reader.required("access_token", out.access_token)
      .optional("refresh_token", out.refresh_token)
      .optional("scope", out.scope);
  return reader.finish(std::move(out));
}

std::expected<MicrosoftGraphProfile, std::string> MicrosoftGraphProfile::from_json(const Json& value) {
  MicrosoftGraphProfile out;
  FieldReader reader(value, "MicrosoftGraphProfile");
  // Graph gives no mail value for some accounts, so that field may be absent;
  // microsoft_profile_address then relies on userPrincipalName, which is why that one is required.
  reader.required("id", out.id)
      .required("displayName", out.display_name)
      .optional("mail", out.mail)
      .required("userPrincipalName", out.user_principal_name);
  return reader.finish(std::move(out));
}

// offline_access is what asks for a refresh token, and User.Read is needed for the /me request.
// The same text goes into the authorization address and the token request, and stands in for the
// granted scopes when the answer names none.
std::string microsoft_requested_scopes() { return "openid profile email offline_access User.Read Mail.Send"; }

std::string microsoft_token_endpoint(std::string_view tenant) {
  return std::string(kMicrosoftIdentityBase) + "/" + std::string(tenant) + "/oauth2/v2.0/token";
}

std::expected<MicrosoftGraphProfile, std::string> fetch_microsoft_profile(mail::HttpClient& client,
                                                                          std::string_view access_token) {
  // $select limits the answer to the four fields that MicrosoftGraphProfile reads.
  auto answer = client.send(
      mail::HttpRequest::get(std::string(kMicrosoftGraphBase) + "/me?$select=id,displayName,mail,userPrincipalName")
          .bearer(access_token));
  // A request without an answer and an answer with an error status get their own texts. A failure
  // at another stage passes both tests and is reported by decode_response as an invalid profile
  // response.
  if (!answer && answer.error().stage == mail::HttpFailure::Stage::no_answer)
    return std::unexpected("Velmora could not retrieve the connected Microsoft profile: " + answer.error().text);
  if (answer && !answer->is_success())
    return std::unexpected("Velmora could not retrieve the connected Microsoft profile: " + answer->status_error_text());
  auto profile = decode_response<MicrosoftGraphProfile>(answer);
  if (!profile) return std::unexpected("Microsoft returned an invalid profile response: " + profile.error());
  return profile;
}

std::string microsoft_profile_address(const MicrosoftGraphProfile& profile) {
  const bool use_mail = profile.mail && !mail::is_blank(*profile.mail);
  return mail::unicode_trim_lower(use_mail ? *profile.mail : profile.user_principal_name);
}

std::expected<commands::MicrosoftOAuthConnectionResult, std::string> run_microsoft_oauth_connection(
    const std::optional<std::string>& expected_account_key, const std::string& configuration_source,
    const SignInOptions& options) {
  // The configuration is resolved first, so a missing client id or bad tenant ends the run before
  // a port is opened or a browser started.
  auto configuration = microsoft_configuration_for_source(configuration_source);
  if (!configuration) return std::unexpected(configuration.error());
  const std::string authorize_endpoint =
      std::string(kMicrosoftIdentityBase) + "/" + configuration->tenant + "/oauth2/v2.0/authorize";
  const std::string token_endpoint = microsoft_token_endpoint(configuration->tenant);

  // Port 0 lets the system pick a free port. The listener must be bound before the address is
  // built, because the redirect needs the actual port and the browser may return at once.
  auto listener = LoopbackListener::bind(0);
  if (!listener)
    return std::unexpected("Velmora could not start the local Microsoft OAuth callback listener: " + listener.error());
  auto port = listener->port();
  if (!port) return std::unexpected("Velmora could not read the OAuth callback port: " + port.error());
  // The token request must repeat this exact text, since the code is tied to the redirect address
  // it was issued for.
  const std::string redirect_uri = "http://localhost:" + std::to_string(*port);

  // One set of values serves the whole run. The state is compared with the callback's, the
  // challenge goes out through the browser, and the verifier is held back until the token request,
  // where it proves that the same client began the sign-in.
  const PkceValues pkce = new_pkce_values();
  auto address = authorization_address(authorize_endpoint, {
                                                                {"client_id", configuration->client_id},
                                                                {"redirect_uri", redirect_uri},
                                                                {"response_type", "code"},
                                                                {"response_mode", "query"},
                                                                {"scope", microsoft_requested_scopes()},
                                                                {"prompt", "select_account"},
                                                                {"state", pkce.state},
                                                                {"code_challenge", pkce.challenge},
                                                                {"code_challenge_method", "S256"},
                                                            });
  if (!address) return std::unexpected(address.error());

  launch_browser(options.opener, *address, "Microsoft");
  // The listener is moved into the wait, so it cannot be used again afterwards; another attempt
  // needs a new run with a new port and new PKCE values.
  auto callback = wait_for_callback(std::move(*listener), pkce.state, kMicrosoftCallbackTexts, options.limits);
  if (!callback) return std::unexpected(callback.error());

  auto client = mail::HttpClient::create(mail::signin_client_settings());
  if (!client) return std::unexpected("Could not initialize the Microsoft OAuth client: " + client.error());

  // A public client: no secret is ever sent.
  auto answer = (*client)->send(mail::HttpRequest::post_form(token_endpoint, {{"client_id", configuration->client_id},
                                                                              {"code", callback->code},
                                                                              {"code_verifier", pkce.verifier},
                                                                              {"grant_type", "authorization_code"},
                                                                              {"redirect_uri", redirect_uri},
                                                                              {"scope", microsoft_requested_scopes()}}));
  // Getting no answer is reported as a network error; other failures mean that the response could
  // not be read.
  if (!answer) {
    if (answer.error().stage == mail::HttpFailure::Stage::no_answer)
      return std::unexpected("Microsoft token exchange network error: " + answer.error().text);
    return std::unexpected("Could not read Microsoft token response: " + answer.error().text);
  }
  if (!answer->is_success())
    return std::unexpected("Microsoft rejected the OAuth token exchange (HTTP " + std::to_string(answer->status) +
                           "): " + answer->body_text());
  auto tokens = decode_json_text<MicrosoftTokenResponse>(answer->body);
  if (!tokens) return std::unexpected("Microsoft returned an invalid OAuth token response: " + tokens.error());

  // The account is identified by asking Graph with the new access token, not by what the user
  // typed or Velmora expected.
  auto profile = fetch_microsoft_profile(**client, tokens->access_token);
  if (!profile) return std::unexpected(profile.error());

  const std::string email = microsoft_profile_address(*profile);
  if (expected_account_key && mail::unicode_trim_lower(*expected_account_key) != email)
    return std::unexpected("You authorized " + email + ", but Velmora expected " + *expected_account_key +
                           ". Select the original Microsoft account to reconnect it.");
  // The stored credential is built around the refresh token, so without one the sign-in fails even
  // though the access token worked.
  if (!tokens->refresh_token)
    return std::unexpected(
        std::string("Microsoft did not return an offline refresh token. Confirm offline_access consent and try again."));

  StoredMicrosoftOAuthCredential credential;
  credential.refresh_token = *tokens->refresh_token;
  // The granted scopes are recorded when the answer lists them, as they may differ from those
  // requested.
  credential.scopes = split_at_white_space(tokens->scope.value_or(microsoft_requested_scopes()));
  credential.provider_account_id = profile->id;
  credential.email = email;
  credential.connected_at = rfc3339_utc_now();
  // A refresh token belongs to the client it was issued to, so the credential records which
  // configuration supplied that client.
  credential.configuration_source = configuration_source;
  // Success is reported after the store has accepted the credential; the access token itself is
  // not part of what is saved.
  if (auto saved = save_microsoft_oauth_credential(credential); !saved) return std::unexpected(saved.error());

  commands::MicrosoftOAuthConnectionResult result;
  result.success = true;
  result.email = email;
  // Graph may return an empty display name, and the result then carries a fixed sender name.
  result.name = mail::is_blank(profile->display_name) ? "Microsoft Sender" : profile->display_name;
  result.provider_account_id = profile->id;
  result.scopes = credential.scopes;
  result.connected_at = credential.connected_at;
  result.configuration_source = configuration_source;
  result.message =
      "Microsoft Graph was connected securely. The refresh token is stored in the operating-system credential store.";
  return result;
}

}  // namespace velmora::signin
