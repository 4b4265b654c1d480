/*
 * Keeps access tokens in memory and decides whether a stored one may be handed out again. A store
 * saves the token with a digest of its refresh token and the clock's reading; a lookup recomputes
 * the digest and compares both before it returns the token. The free functions at the end pick the
 * provider's cache and forward to it.
 */
#include "core/mail/access_token_cache.h"

#include <openssl/sha.h>

#include "core/mail/account_key.h"

namespace velmora::mail {

std::string refresh_token_fingerprint(std::string_view refresh_token) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(refresh_token.data()), refresh_token.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * SHA256_DIGEST_LENGTH);
  for (unsigned char byte : digest) {
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

std::string access_token_cache_key(std::string_view account_email) {
  return ascii_lower(trim_unicode_space(account_email));
}

AccessTokenCache::AccessTokenCache(MonotonicClock clock) : clock_(std::move(clock)) {}

std::optional<std::string> AccessTokenCache::get(std::string_view account_email, std::string_view refresh_token) const {
  const std::string key = access_token_cache_key(account_email);
  const std::string fingerprint = refresh_token_fingerprint(refresh_token);
  const auto entry = entries_.find(key);
  if (!entry || entry->refresh_token_fingerprint != fingerprint) return std::nullopt;
  // The cast truncates, so 2,699.9 s counts as 2,699 and is still reused.
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock_() - entry->cached_at);
  if (elapsed >= kAccessTokenReuseLimit) return std::nullopt;  // the entry stays until replaced
  return entry->access_token;
}

void AccessTokenCache::put(std::string_view account_email, std::string_view refresh_token, std::string access_token) {
  // The clock is read at the store, so the age counts from here and not from when the provider
  // issued the token. The raw refresh token is not kept, only its digest.
  entries_.put(access_token_cache_key(account_email),
               CachedApiAccessToken{std::move(access_token), refresh_token_fingerprint(refresh_token), clock_()});
}

void AccessTokenCache::invalidate(std::string_view account_email) { entries_.erase(access_token_cache_key(account_email)); }

AccessTokenCache& api_access_token_cache(ApiTokenProvider provider) {
  switch (provider) {
    case ApiTokenProvider::google: {
      // A function-local static is built once even when threads race to the first call, and the
      // returned reference stays valid until the process exits.
      static AccessTokenCache google;
      return google;
    }
    case ApiTokenProvider::microsoft: {
      static AccessTokenCache microsoft;
      return microsoft;
    }
    // Leaves the switch so that the function ends in a return for whatever value it is given.
    case ApiTokenProvider::zoho:
      break;
  }
  static AccessTokenCache zoho;
  return zoho;
}

std::optional<std::string> get_cached_api_access_token(ApiTokenProvider provider, std::string_view account_email,
                                                       std::string_view refresh_token) {
  return api_access_token_cache(provider).get(account_email, refresh_token);
}

void put_cached_api_access_token(ApiTokenProvider provider, std::string_view account_email,
                                 std::string_view refresh_token, std::string access_token) {
  api_access_token_cache(provider).put(account_email, refresh_token, std::move(access_token));
}

void invalidate_cached_api_access_token(ApiTokenProvider provider, std::string_view account_email) {
  api_access_token_cache(provider).invalidate(account_email);
}

}  // namespace velmora::mail
