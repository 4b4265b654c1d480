/*
 * Trades a stored refresh token for a new access token at Google, Microsoft or Zoho. Each function
 * loads the client configuration named by the credential, obtains the HTTP client, posts a form
 * and decodes the JSON answer, returning early with a readable error when a step fails.
 * Configuration and client errors are passed on unchanged, while later ones gain a prefix naming
 * the provider. Only the Microsoft path writes anything back to the credential store.
 */
#include "core/signin/token_refresh.h"

#include "core/mail/provider_http_client.h"
#include "core/signin/google_client_configuration.h"
#include "core/signin/google_signin.h"
#include "core/signin/microsoft_client_configuration.h"
#include "core/signin/microsoft_signin.h"
#include "core/signin/provider_json.h"
#include "core/signin/zoho_client_configuration.h"
#include "core/signin/zoho_signin.h"

namespace velmora::signin {

// Returns just the access token; the stored credential is left as it is, whatever else the answer
// holds.
std::expected<std::string, std::string> refresh_google_access_token(const StoredGoogleOAuthCredential& credential) {
  auto configuration = google_configuration_for_source(credential.configuration_source);
  if (!configuration) return std::unexpected(configuration.error());
  mail::FormFields form{{"client_id", configuration->client_id},
                        {"refresh_token", credential.refresh_token},
                        {"grant_type", "refresh_token"}};
  // The secret is optional in the configuration, and the field is left out entirely when there is
  // none, rather than sent empty.
  if (configuration->client_secret) form.emplace_back("client_secret", *configuration->client_secret);
  auto client = mail::api_http_client();
  if (!client) return std::unexpected(client.error());
  auto answer = (*client)->send(mail::HttpRequest::post_form(configuration->token_uri, form));
  // Only a request that got no answer ends here. A failure at another stage skips the status check
  // below as well and reaches decode_response, which takes the whole result and so reports it as
  // an invalid response.
  if (!answer && answer.error().stage == mail::HttpFailure::Stage::no_answer)
    return std::unexpected("Google rejected the OAuth refresh token: " + answer.error().text);
  if (answer && !answer->is_success())
    return std::unexpected("Google rejected the OAuth refresh token: " + answer->status_error_text());
  auto tokens = decode_response<GoogleTokenResponse>(answer);
  if (!tokens) return std::unexpected("Google returned an invalid refresh-token response: " + tokens.error());
  return tokens->access_token;
}

// Unlike the Google version, this settles transport and status failures itself, so the decoder
// sees only the body of a successful answer. The token endpoint depends on the configured tenant,
// and the scopes are requested again with each refresh.
std::expected<std::string, std::string> refresh_microsoft_access_token(const StoredMicrosoftOAuthCredential& credential) {
  auto configuration = microsoft_configuration_for_source(credential.configuration_source);
  if (!configuration) return std::unexpected(configuration.error());
  auto client = mail::api_http_client();
  if (!client) return std::unexpected(client.error());
  auto answer = (*client)->send(mail::HttpRequest::post_form(microsoft_token_endpoint(configuration->tenant),
                                                             {{"client_id", configuration->client_id},
                                                              {"grant_type", "refresh_token"},
                                                              {"refresh_token", credential.refresh_token},
                                                              {"scope", microsoft_requested_scopes()}}));
  // The stage separates a request that was never answered from an answer whose content could not
  // be read, so the two get different messages.
  if (!answer) {
    if (answer.error().stage == mail::HttpFailure::Stage::no_answer)
      return std::unexpected("Microsoft token refresh network error: " + answer.error().text);
    return std::unexpected("Could not read Microsoft token response: " + answer.error().text);
  }
  // The message carries both the status number and the body, since the body is where the provider
  // explains a refusal.
  if (!answer->is_success())
    return std::unexpected("Microsoft rejected the OAuth token refresh (HTTP " + std::to_string(answer->status) +
                           "): " + answer->body_text());
  auto tokens = decode_json_text<MicrosoftTokenResponse>(answer->body);
  if (!tokens) return std::unexpected("Microsoft returned an invalid token response: " + tokens.error());
  // An answer without a new refresh token leaves the store untouched, and the present token
  // remains in use.
  if (tokens->refresh_token) {
    // Copying the credential first carries its other fields over unchanged. The original must keep
    // the old token too, because that value is handed to the check below to recognise the stored
    // entry.
    StoredMicrosoftOAuthCredential rotated = credential;
    rotated.refresh_token = *tokens->refresh_token;
    // A failed store is not reported: the access token is good either way, and the old refresh
    // token stays until a later refresh stores a newer one. Stored only over the credential this
    // refresh began with: never after the sender was deleted, nor over a newer sign-in.
    while_credential_stored(mail::ApiTokenProvider::microsoft, credential.email, credential.refresh_token,
                            [&] { (void)save_microsoft_oauth_credential(rotated); });
  }
  return tokens->access_token;
}

// The address comes from the credential rather than the configuration, so each account is
// refreshed at the accounts server recorded with it. The path is joined directly, so the stored
// base must not end in a slash if a double one is to be avoided.
std::expected<std::string, std::string> refresh_zoho_access_token(const StoredZohoOAuthCredential& credential) {
  auto configuration = zoho_configuration_for_source(credential.configuration_source);
  if (!configuration) return std::unexpected(configuration.error());
  auto client = mail::api_http_client();
  if (!client) return std::unexpected(client.error());
  auto answer = (*client)->send(mail::HttpRequest::post_form(credential.accounts_base_url + "/oauth/v2/token",
                                                             {{"client_id", configuration->client_id},
                                                              {"grant_type", "refresh_token"},
                                                              {"refresh_token", credential.refresh_token}}));
  if (!answer) {
    if (answer.error().stage == mail::HttpFailure::Stage::no_answer)
      return std::unexpected("Zoho token refresh network error: " + answer.error().text);
    return std::unexpected("Could not read Zoho token response: " + answer.error().text);
  }
  if (!answer->is_success())
    return std::unexpected("Zoho rejected the OAuth token refresh (HTTP " + std::to_string(answer->status) +
                           "): " + answer->body_text());
  auto tokens = decode_json_text<ZohoTokenResponse>(answer->body);
  if (!tokens) return std::unexpected("Zoho returned an invalid token response: " + tokens.error());
  // A successful status is not enough here, as the decoded answer may lack an access token. The
  // message then ends with the answer's error field, or with the whole body if that field is
  // absent too: an error of "x" gives "did not return an access token: x".
  if (!tokens->access_token)
    return std::unexpected("Zoho token refresh did not return an access token: " +
                           tokens->error.value_or(answer->body_text()));
  return *tokens->access_token;
}

}  // namespace velmora::signin
