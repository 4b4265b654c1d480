#pragma once
// Pieces shared by the three sign-in flows: PKCE values, the authorization address, the
// connection time stamp, scope lists and the options a caller (a test) may change.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/provider_http_client.h"
#include "core/signin/browser_launch.h"
#include "core/signin/loopback_callback.h"

namespace velmora::signin {

// State (32 random bytes) and code verifier (64) as URL-safe Base64 without padding, and the S256
// challenge of the verifier.
struct PkceValues {
  std::string state;
  std::string verifier;
  std::string challenge;
};
PkceValues new_pkce_values();
// URL-safe Base64, without padding, of the SHA-256 digest of the verifier text.
std::string pkce_challenge(std::string_view verifier);

// `base` parsed as a URL with the parameters form-encoded and appended after its own query.
// Error: the URL parser's description.
std::expected<std::string, std::string> authorization_address(std::string_view base, const mail::FormFields& parameters);

// The UTC time in RFC 3339 with the offset "+00:00" and 0, 3, 6 or 9 fractional digits as needed.
std::string rfc3339_utc(std::chrono::system_clock::time_point time);
std::string rfc3339_utc_now();

// Pieces of `text` split at runs of white space.
std::vector<std::string> split_at_white_space(std::string_view text);

// How long the flow waits, and which browser opens the address (empty: the start-up opener).
struct SignInOptions {
  CallbackWaitLimits limits;
  BrowserOpener opener;
};

}  // namespace velmora::signin
