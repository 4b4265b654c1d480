#pragma once
// The access tokens of the provider sends, kept per provider and account so that a campaign does
// not refresh its token for every message. A cached token is handed out for less than 2,700 s
// after it was stored, and only while the account's stored refresh token is the one it was
// obtained with; the expiry the provider reported is not consulted.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/mail/process_cache.h"

namespace velmora::mail {

// Reused while the elapsed whole seconds (fraction dropped) are at most 2,699.
inline constexpr std::chrono::seconds kAccessTokenReuseLimit{2700};

struct CachedApiAccessToken {
  std::string access_token;
  std::string refresh_token_fingerprint;  // SHA-256 of the refresh token, 64 lower-case hex digits
  std::chrono::steady_clock::time_point cached_at;
};

// The SHA-256 digest of the refresh token's bytes as 64 lower-case hexadecimal digits.
std::string refresh_token_fingerprint(std::string_view refresh_token);

// The account e-mail trimmed of Unicode white space with ASCII letters lower-cased.
std::string access_token_cache_key(std::string_view account_email);

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

class AccessTokenCache {
 public:
  explicit AccessTokenCache(MonotonicClock clock = &std::chrono::steady_clock::now);

  std::optional<std::string> get(std::string_view account_email, std::string_view refresh_token) const;
  void put(std::string_view account_email, std::string_view refresh_token, std::string access_token);
  void invalidate(std::string_view account_email);

 private:
  MonotonicClock clock_;
  ProcessCache<CachedApiAccessToken> entries_;
};

enum class ApiTokenProvider { google, microsoft, zoho };

// The three process-wide caches, one per provider, created on first use.
AccessTokenCache& api_access_token_cache(ApiTokenProvider provider);

std::optional<std::string> get_cached_api_access_token(ApiTokenProvider provider, std::string_view account_email,
                                                       std::string_view refresh_token);
void put_cached_api_access_token(ApiTokenProvider provider, std::string_view account_email,
                                 std::string_view refresh_token, std::string access_token);
void invalidate_cached_api_access_token(ApiTokenProvider provider, std::string_view account_email);

}  // namespace velmora::mail
