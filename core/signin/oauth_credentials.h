#pragma once
// The stored OAuth credentials of connected Google, Microsoft and Zoho senders: one credential-store
// item per provider and address holding the refresh token and the connection facts as compact
// JSON, and the in-memory copy of the Google credentials. The refresh token never leaves the core.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/json.h"
#include "core/commands/result_records.h"
#include "core/mail/access_token_cache.h"

namespace velmora::signin {

inline constexpr std::string_view kGoogleCredentialService = "com.velmora.desktop.oauth.google";
inline constexpr std::string_view kMicrosoftCredentialService = "com.velmora.desktop.oauth.microsoft";
inline constexpr std::string_view kZohoCredentialService = "com.velmora.desktop.oauth.zoho";

// The Google and Microsoft item: refreshToken, scopes, providerAccountId, email, connectedAt,
// configurationSource (every key required on reading; other keys ignored).
struct StoredOAuthCredential {
  std::string refresh_token;
  std::vector<std::string> scopes;
  std::string provider_account_id;
  std::string email;
  std::string connected_at;
  std::string configuration_source;

  commands::OrderedJson to_json() const;
  static std::expected<StoredOAuthCredential, std::string> from_json(const commands::Json& value);
};
using StoredGoogleOAuthCredential = StoredOAuthCredential;
using StoredMicrosoftOAuthCredential = StoredOAuthCredential;

// The Zoho item adds the region and the two servers of the account's data centre.
struct StoredZohoOAuthCredential {
  std::string refresh_token;
  std::vector<std::string> scopes;
  std::string provider_account_id;
  std::string email;
  std::string connected_at;
  std::string configuration_source;
  std::string region;
  std::string accounts_base_url;  // where every token refresh goes
  std::string mail_api_base_url;  // where every send goes

  commands::OrderedJson to_json() const;
  static std::expected<StoredZohoOAuthCredential, std::string> from_json(const commands::Json& value);
};

// Google reads: the address trimmed (empty fails) with A to Z lower-cased; answered from memory
// once read or saved. Microsoft and Zoho reads: trimmed and fully lower-cased; never cached.
std::expected<StoredGoogleOAuthCredential, std::string> read_google_oauth_credential(std::string_view address);
std::expected<StoredMicrosoftOAuthCredential, std::string> read_microsoft_oauth_credential(std::string_view address);
std::expected<StoredZohoOAuthCredential, std::string> read_zoho_oauth_credential(std::string_view address);

// Runs `keep` only while the provider's item of `account` (trimmed and fully lower-cased) is still
// stored, holding `refresh_token` when one is given, and lets no delete of that credential run
// meanwhile: for work that began with that credential and would write something of it back (a
// rotated refresh token, a fresh access token), so that nothing of a deleted credential comes back.
// Reads the store once; false when `keep` did not run.
bool while_credential_stored(mail::ApiTokenProvider provider, std::string_view account,
                             std::optional<std::string_view> refresh_token, const std::function<void()>& keep);

// Stored under the record's email exactly as it is. A Google save also replaces the in-memory copy
// and drops the account's cached Google access token.
std::expected<void, std::string> save_google_oauth_credential(const StoredGoogleOAuthCredential& credential);
std::expected<void, std::string> save_microsoft_oauth_credential(const StoredMicrosoftOAuthCredential& credential);
std::expected<void, std::string> save_zoho_oauth_credential(const StoredZohoOAuthCredential& credential);

// The commands: the account key trimmed and fully lower-cased.
std::expected<commands::GoogleOAuthCredentialResult, std::string> has_google_oauth_credential(std::string_view account_key);
std::expected<commands::MicrosoftOAuthCredentialResult, std::string> has_microsoft_oauth_credential(
    std::string_view account_key);
std::expected<commands::ZohoOAuthCredentialResult, std::string> has_zoho_oauth_credential(std::string_view account_key);

// Drops the account's cached access token first (also when the removal then fails); a missing
// item counts as removed.
std::expected<commands::GoogleOAuthCredentialResult, std::string> delete_google_oauth_credential(
    std::string_view account_key);
std::expected<commands::MicrosoftOAuthCredentialResult, std::string> delete_microsoft_oauth_credential(
    std::string_view account_key);
std::expected<commands::ZohoOAuthCredentialResult, std::string> delete_zoho_oauth_credential(
    std::string_view account_key);

}  // namespace velmora::signin
