#pragma once
// The Microsoft sign-in: authorization-code flow with PKCE as a public client against the identity
// platform of the configured tenant, the Graph profile and the stored credential.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/json.h"
#include "core/commands/result_records.h"
#include "core/mail/provider_http_client.h"
#include "core/signin/signin_support.h"

namespace velmora::signin {

struct MicrosoftTokenResponse {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::string> scope;
  static std::expected<MicrosoftTokenResponse, std::string> from_json(const commands::Json& value);
};

// displayName and userPrincipalName must be texts (null is refused).
struct MicrosoftGraphProfile {
  std::string id;
  std::string display_name;
  std::optional<std::string> mail;
  std::string user_principal_name;
  static std::expected<MicrosoftGraphProfile, std::string> from_json(const commands::Json& value);
};

// The six scopes joined by spaces: openid profile email offline_access User.Read Mail.Send.
std::string microsoft_requested_scopes();
// "{identity base}/{tenant}/oauth2/v2.0/token".
std::string microsoft_token_endpoint(std::string_view tenant);

// GET /me of Graph v1.0 with the access token.
std::expected<MicrosoftGraphProfile, std::string> fetch_microsoft_profile(mail::HttpClient& client,
                                                                          std::string_view access_token);

// The address of a profile: mail when not blank, else userPrincipalName; trimmed and lower-cased.
std::string microsoft_profile_address(const MicrosoftGraphProfile& profile);

std::expected<commands::MicrosoftOAuthConnectionResult, std::string> run_microsoft_oauth_connection(
    const std::optional<std::string>& expected_account_key, const std::string& configuration_source,
    const SignInOptions& options = {});

}  // namespace velmora::signin
