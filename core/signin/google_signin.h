#pragma once
// The Google sign-in: authorization-code flow with PKCE through a loopback redirect, the token
// exchange, the OpenID Connect profile and the stored credential of the Gmail sender.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/commands/json.h"
#include "core/commands/result_records.h"
#include "core/signin/signin_support.h"

namespace velmora::signin {

// The token endpoint's answer (other keys ignored).
struct GoogleTokenResponse {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::string> scope;
  std::optional<std::uint64_t> expires_in;  // read, not used
  static std::expected<GoogleTokenResponse, std::string> from_json(const commands::Json& value);
};

// The userinfo endpoint's answer (other keys ignored).
struct GoogleUserInfo {
  std::string sub;
  std::string email;
  std::optional<std::string> name;
  static std::expected<GoogleUserInfo, std::string> from_json(const commands::Json& value);
};

// The scopes asked for: openid, email, profile and Gmail's send scope.
std::string google_requested_scopes();

// Connects a Gmail sender; `configuration_source` is "custom" or "velmora". Stores the credential
// under the normalised address and returns the connection facts (never a token).
std::expected<commands::GoogleOAuthConnectionResult, std::string> run_google_oauth_connection(
    const std::optional<std::string>& expected_account_key, const std::string& configuration_source,
    const SignInOptions& options = {});

}  // namespace velmora::signin
