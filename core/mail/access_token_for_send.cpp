#include "core/mail/access_token_for_send.h"

#include "core/mail/access_token_cache.h"
#include "core/signin/oauth_credentials.h"
#include "core/signin/token_refresh.h"

namespace velmora::mail {

namespace {

// The cache lock is held only inside the lookup and the store, never during the refresh: two
// sends that miss at once both refresh, and the later store wins.
template <class Credential, class Refresh>
std::expected<std::string, std::string> token_for_send(ApiTokenProvider provider, std::string_view account_key,
                                                       const Credential& credential, Refresh refresh) {
  if (auto cached = get_cached_api_access_token(provider, account_key, credential.refresh_token)) return *cached;
  const std::string refresh_token = credential.refresh_token;  // before the refresh may rotate it
  auto fresh = refresh(credential);
  if (!fresh) return std::unexpected(fresh.error());
  // Kept for the next sends only while the credential is still stored: a refresh that ends after
  // the sender was deleted leaves nothing behind. (A refresh token rotated meanwhile does not
  // matter: the entry is keyed on the one this refresh used.)
  signin::while_credential_stored(provider, account_key, std::nullopt,
                                  [&] { put_cached_api_access_token(provider, account_key, refresh_token, *fresh); });
  return fresh;
}

}  // namespace

std::expected<std::string, std::string> google_access_token_for_send(
    std::string_view account_key, const signin::StoredGoogleOAuthCredential& credential) {
  return token_for_send(ApiTokenProvider::google, account_key, credential, &signin::refresh_google_access_token);
}

std::expected<std::string, std::string> microsoft_access_token_for_send(
    std::string_view account_key, const signin::StoredMicrosoftOAuthCredential& credential) {
  return token_for_send(ApiTokenProvider::microsoft, account_key, credential, &signin::refresh_microsoft_access_token);
}

std::expected<std::string, std::string> zoho_access_token_for_send(std::string_view account_key,
                                                                   const signin::StoredZohoOAuthCredential& credential) {
  return token_for_send(ApiTokenProvider::zoho, account_key, credential, &signin::refresh_zoho_access_token);
}

}  // namespace velmora::mail
