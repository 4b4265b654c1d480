#pragma once
// The access token a provider send uses: the cached one while it is still usable, otherwise a fresh
// one from the provider's token refresh, which is then cached under the fingerprint of the refresh
// token the credential held before the refresh.

#include <expected>
#include <string>
#include <string_view>

#include "core/signin/oauth_credentials.h"

namespace velmora::mail {

std::expected<std::string, std::string> google_access_token_for_send(
    std::string_view account_key, const signin::StoredGoogleOAuthCredential& credential);
std::expected<std::string, std::string> microsoft_access_token_for_send(
    std::string_view account_key, const signin::StoredMicrosoftOAuthCredential& credential);
std::expected<std::string, std::string> zoho_access_token_for_send(std::string_view account_key,
                                                                   const signin::StoredZohoOAuthCredential& credential);

}  // namespace velmora::mail
