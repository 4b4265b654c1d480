/*
 * Tests a saved sender by running the chain once: stored credential, new access token, provider
 * profile, address comparison. Each check stops at the first step that fails and returns an error
 * text, so later steps can rely on the values before them. A result is built only after the
 * addresses agree, which is why its first field is the constant true. The Google check sends and
 * judges its profile request itself, while the Microsoft and Zoho checks leave that to fetch
 * functions.
 */
#include "core/signin/connection_checks.h"

#include "core/mail/provider_http_client.h"
#include "core/mail/provider_text.h"
#include "core/signin/google_signin.h"
#include "core/signin/microsoft_signin.h"
#include "core/signin/oauth_credentials.h"
#include "core/signin/oauth_endpoints.h"
#include "core/signin/provider_json.h"
#include "core/signin/token_refresh.h"
#include "core/signin/zoho_signin.h"

namespace velmora::signin {

std::expected<commands::GmailProfileResult, std::string> verify_google_oauth_connection(std::string_view account_key) {
  auto credential = read_google_oauth_credential(account_key);
  if (!credential) return std::unexpected(credential.error());
  auto access_token = refresh_google_access_token(*credential);
  if (!access_token) return std::unexpected(access_token.error());
  auto client = mail::api_http_client();
  if (!client) return std::unexpected(client.error());
  auto answer = (*client)->send(mail::HttpRequest::get(std::string(kGoogleUserInfoEndpoint)).bearer(*access_token));
  // Only a request that got no answer is reported here. A failure at another stage falls through
  // both tests to decode_response, whose errors get the invalid-response wording below.
  if (!answer && answer.error().stage == mail::HttpFailure::Stage::no_answer)
    return std::unexpected("Google OAuth verification failed: " + answer.error().text);
  if (answer && !answer->is_success())
    return std::unexpected("Google OAuth verification failed: " + answer->status_error_text());
  auto profile = decode_response<GoogleUserInfo>(answer);
  if (!profile) return std::unexpected("Google returned an invalid profile response: " + profile.error());
  const std::string email = mail::unicode_trim_lower(profile->email);
  if (email != credential->email)
    return std::unexpected(std::string("The refreshed Google profile does not match the saved sender account."));
  return commands::GmailProfileResult{true, email, profile->name.value_or("Gmail Sender"), profile->sub,
                                      "The Gmail OAuth connection is valid."};
}

std::expected<commands::MicrosoftProfileResult, std::string> verify_microsoft_oauth_connection(
    std::string_view account_key) {
  auto credential = read_microsoft_oauth_credential(account_key);
  if (!credential) return std::unexpected(credential.error());
  auto access_token = refresh_microsoft_access_token(*credential);
  if (!access_token) return std::unexpected(access_token.error());
  auto client = mail::api_http_client();
  if (!client) return std::unexpected(client.error());
  // The first star unwraps the expected, the second the pointer it holds; both are valid only
  // after the check above.
  auto profile = fetch_microsoft_profile(**client, *access_token);
  if (!profile) return std::unexpected(profile.error());
  const std::string email = microsoft_profile_address(*profile);
  if (email != credential->email)
    return std::unexpected(std::string("The refreshed Microsoft profile does not match the saved sender account."));
  return commands::MicrosoftProfileResult{true, email, profile->display_name, profile->id,
                                          "The Microsoft Graph OAuth connection is valid."};
}

std::expected<commands::ZohoProfileResult, std::string> verify_zoho_oauth_connection(std::string_view account_key) {
  auto credential = read_zoho_oauth_credential(account_key);
  if (!credential) return std::unexpected(credential.error());
  auto access_token = refresh_zoho_access_token(*credential);
  if (!access_token) return std::unexpected(access_token.error());
  auto client = mail::api_http_client();
  if (!client) return std::unexpected(client.error());
  // The base URL comes from the credential, so the request goes to the mail API this account was
  // saved with.
  auto account = fetch_zoho_account(**client, *access_token, credential->mail_api_base_url);
  if (!account) return std::unexpected(account.error());
  const std::string email = zoho_account_email(*account);
  // An empty address is refused on its own, because it would otherwise equal a credential whose
  // email is empty too.
  if (email.empty() || email != credential->email)
    return std::unexpected(std::string("The refreshed Zoho Mail profile does not match the saved sender account."));
  return commands::ZohoProfileResult{true,
                                     email,
                                     zoho_account_name(*account),
                                     account->account_id,
                                     credential->region,
                                     credential->mail_api_base_url,
                                     "The Zoho Mail OAuth connection is valid."};
}

}  // namespace velmora::signin
