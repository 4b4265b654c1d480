/*
 * Runs the interactive Google sign-in from browser consent to a saved credential. A loopback
 * listener receives the authorization code, which is exchanged for tokens; the access token then
 * fetches the profile that tells whose account was authorized. The redirect address and the PKCE
 * values link the steps: the browser request and the token exchange must use matching ones. The
 * credential is saved last, so a failure at an earlier step stores nothing.
 */
#include "core/signin/google_signin.h"

#include "core/commands/decode.h"
#include "core/mail/provider_text.h"
#include "core/signin/google_client_configuration.h"
#include "core/signin/oauth_credentials.h"
#include "core/signin/oauth_endpoints.h"
#include "core/signin/provider_json.h"

namespace velmora::signin {

using commands::FieldReader;
using commands::Json;

// Only the access token is required. A missing refresh token has to pass decoding, so that
// run_google_oauth_connection can answer it with advice on reconnecting.
std::expected<GoogleTokenResponse, std::string> GoogleTokenResponse::from_json(const Json& value) {
  GoogleTokenResponse out;
  FieldReader reader(value, "GoogleTokenResponse");
  reader.required("access_token", out.access_token)
      .optional("refresh_token", out.refresh_token)
      .optional("scope", out.scope)
      .optional("expires_in", out.expires_in);
  return reader.finish(std::move(out));
}

// The sub value becomes the stored provider account ID and the email decides the account match, so
// both are required; a missing name gets a default later.
std::expected<GoogleUserInfo, std::string> GoogleUserInfo::from_json(const Json& value) {
  GoogleUserInfo out;
  FieldReader reader(value, "GoogleUserInfo");
  reader.required("sub", out.sub).required("email", out.email).optional("name", out.name);
  return reader.finish(std::move(out));
}

// Used for the browser request and again as the assumed grant when the token response names no
// scope.
std::string google_requested_scopes() { return "openid email profile " + std::string(kGmailSendScope); }

// An expected_account_key means reconnecting that one account; without it, whichever account the
// user picks is accepted.
std::expected<commands::GoogleOAuthConnectionResult, std::string> run_google_oauth_connection(
    const std::optional<std::string>& expected_account_key, const std::string& configuration_source,
    const SignInOptions& options) {
  auto configuration = google_configuration_for_source(configuration_source);
  if (!configuration) return std::unexpected(configuration.error());

  auto listener = LoopbackListener::bind(0);
  if (!listener) return std::unexpected("Velmora could not start the local OAuth callback listener: " + listener.error());
  auto port = listener->port();
  if (!port) return std::unexpected("Velmora could not read the OAuth callback port: " + port.error());
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(*port);

  // The challenge travels through the browser while the verifier stays here until the exchange, so
  // a code alone is not enough to obtain tokens. The state is handed to the callback wait to match
  // the answer to this attempt.
  const PkceValues pkce = new_pkce_values();
  // Offline access asks Google for a refresh token, and the consent prompt makes it issue one
  // again for an account that has already granted access. Without these two, a reconnect could end
  // at the missing-token error below.
  auto address = authorization_address(configuration->auth_uri, {
                                                                     {"client_id", configuration->client_id},
                                                                     {"redirect_uri", redirect_uri},
                                                                     {"response_type", "code"},
                                                                     {"scope", google_requested_scopes()},
                                                                     {"access_type", "offline"},
                                                                     {"prompt", "consent select_account"},
                                                                     {"include_granted_scopes", "true"},
                                                                     {"state", pkce.state},
                                                                     {"code_challenge", pkce.challenge},
                                                                     {"code_challenge_method", "S256"},
                                                                 });
  if (!address) return std::unexpected(address.error());

  launch_browser(options.opener, *address, "Google");
  // The listener is moved away here, so its port had to be read earlier and it must not be used
  // afterwards.
  auto callback = wait_for_callback(std::move(*listener), pkce.state, kGoogleCallbackTexts, options.limits);
  if (!callback) return std::unexpected(callback.error());

  auto client = mail::HttpClient::create(mail::signin_client_settings());
  if (!client) return std::unexpected("Could not initialize the Google OAuth client: " + client.error());

  // The redirect address must equal the one sent to the browser, or Google refuses the code.
  mail::FormFields form{{"client_id", configuration->client_id},
                        {"code", callback->code},
                        {"code_verifier", pkce.verifier},
                        {"grant_type", "authorization_code"},
                        {"redirect_uri", redirect_uri}};
  // Desktop clients may come without a secret, in which case the field is left out altogether.
  if (configuration->client_secret) form.emplace_back("client_secret", *configuration->client_secret);
  auto exchanged = (*client)->send(mail::HttpRequest::post_form(configuration->token_uri, form));
  // No answer and an error status are reported as a rejected exchange; other transport failures go
  // on to decode_response and surface as an invalid token response.
  if (!exchanged && exchanged.error().stage == mail::HttpFailure::Stage::no_answer)
    return std::unexpected("Google rejected the OAuth token exchange: " + exchanged.error().text);
  if (exchanged && !exchanged->is_success())
    return std::unexpected("Google rejected the OAuth token exchange: " + exchanged->status_error_text());
  auto tokens = decode_response<GoogleTokenResponse>(exchanged);
  if (!tokens) return std::unexpected("Google returned an invalid OAuth token response: " + tokens.error());

  auto profile_answer =
      (*client)->send(mail::HttpRequest::get(std::string(kGoogleUserInfoEndpoint)).bearer(tokens->access_token));
  if (!profile_answer && profile_answer.error().stage == mail::HttpFailure::Stage::no_answer)
    return std::unexpected("Velmora could not retrieve the connected Google profile: " + profile_answer.error().text);
  if (profile_answer && !profile_answer->is_success())
    return std::unexpected("Velmora could not retrieve the connected Google profile: " +
                           profile_answer->status_error_text());
  auto profile = decode_response<GoogleUserInfo>(profile_answer);
  if (!profile) return std::unexpected("Google returned an invalid profile response: " + profile.error());

  const std::string email = mail::unicode_trim_lower(profile->email);
  // Both sides are normalised, so a difference in case or outer spaces is no mismatch. Checking
  // before the save keeps a wrongly picked account from being stored.
  if (expected_account_key && mail::unicode_trim_lower(*expected_account_key) != email)
    return std::unexpected("You authorized " + email + ", but Velmora expected " + *expected_account_key +
                           ". Select the original Google account to reconnect it.");
  // Access tokens expire soon, so without a refresh token the saved sender would stop working; the
  // connection is refused instead.
  if (!tokens->refresh_token)
    return std::unexpected(std::string(
        "Google did not return an offline refresh token. Remove Velmora from your Google Account permissions and try "
        "connecting again."));

  StoredGoogleOAuthCredential credential;
  credential.refresh_token = *tokens->refresh_token;
  // Google returns the granted scopes as one spaced string, so "openid email" becomes two entries.
  // The grant is preferred to the request because the two can differ.
  credential.scopes = split_at_white_space(tokens->scope.value_or(google_requested_scopes()));
  credential.provider_account_id = profile->sub;
  credential.email = email;
  credential.connected_at = rfc3339_utc_now();
  // A refresh token works only with the client it was issued to, so the credential records which
  // configuration that was.
  credential.configuration_source = configuration_source;
  if (auto saved = save_google_oauth_credential(credential); !saved) return std::unexpected(saved.error());

  // The result carries account details for display but neither of the tokens.
  commands::GoogleOAuthConnectionResult result;
  result.success = true;
  result.email = email;
  result.name = profile->name.value_or("Gmail Sender");
  result.provider_account_id = profile->sub;
  result.scopes = credential.scopes;
  result.connected_at = credential.connected_at;
  result.configuration_source = configuration_source;
  result.message = "Gmail was connected securely. The refresh token is stored in the operating-system credential store.";
  return result;
}

}  // namespace velmora::signin
