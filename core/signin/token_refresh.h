#pragma once
// Turning a stored refresh token into a short-lived access token, through the shared provider
// client, with the client configuration the sender was connected with.

#include <expected>
#include <string>

#include "core/signin/oauth_credentials.h"

namespace velmora::signin {

// The access token, or one error text. A refresh token in Google's answer is ignored.
std::expected<std::string, std::string> refresh_google_access_token(const StoredGoogleOAuthCredential& credential);

// Stores a copy of the credential with the returned refresh token whenever the answer carries one
// (a failed store is ignored).
std::expected<std::string, std::string> refresh_microsoft_access_token(const StoredMicrosoftOAuthCredential& credential);

// Posts to the accounts server stored in the credential; the credential is never rewritten.
std::expected<std::string, std::string> refresh_zoho_access_token(const StoredZohoOAuthCredential& credential);

}  // namespace velmora::signin
