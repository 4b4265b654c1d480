/*
 * Checks when a cached token is reused, which spellings of an address share an entry, and that
 * providers stay apart. The first two tests build their own cache, the first with a hand-moved
 * clock; the provider test goes through the process-wide caches.
 */
#include "core/mail/access_token_cache.h"

#include <gtest/gtest.h>

namespace velmora::mail {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(AccessTokenCache, ReusesATokenForLessThan2700Seconds) {
  Clock::time_point now{};
  // The lambda reads the local variable by reference, so assigning to it moves the cache's time
  // without sleeping.
  AccessTokenCache cache([&] { return now; });
  cache.put("sender@example.com", "refresh-1", "access-1");
  struct Step {
    std::chrono::nanoseconds elapsed;
    bool reused;
  };
  // The entry is stored at time zero and not stored again inside the loop, so each step is its
  // full age: 2,699,900 ms truncates to 2,699 s and passes, 2,700 s does not.
  for (const Step& step : {Step{0s, true}, Step{2699s, true}, Step{2699900ms, true}, Step{2699999999ns, true},
                           Step{2700s, false}, Step{5000s, false}}) {
    now = Clock::time_point{} + step.elapsed;
    EXPECT_EQ(cache.get("sender@example.com", "refresh-1").has_value(), step.reused) << step.elapsed.count();
  }
  // An expired entry stays until it is replaced.
  now = Clock::time_point{} + 3000s;
  // Storing again at 3,000 s restarts the age at 0, so the next lookup succeeds.
  cache.put("sender@example.com", "refresh-1", "access-2");
  EXPECT_EQ(cache.get("sender@example.com", "refresh-1").value_or(""), "access-2");
}

TEST(AccessTokenCache, NeedsTheSameRefreshTokenAndKeysOnTheTrimmedAsciiLowerCasedAddress) {
  AccessTokenCache cache;
  cache.put("  Sender@Example.COM\u00a0", "refresh-1", "access-1");
  EXPECT_EQ(cache.get("sender@example.com", "refresh-1").value_or(""), "access-1");
  // The user reconnected: a new refresh token finds nothing, however young the entry.
  EXPECT_FALSE(cache.get("sender@example.com", "refresh-2").has_value());
  // Only ASCII letters are folded.
  cache.put("\u00c9lodie@example.com", "r", "a");
  // The capital and small accented letters stay different keys, so this misses although the
  // refresh token is the same.
  EXPECT_FALSE(cache.get("\u00e9lodie@example.com", "r").has_value());
  cache.invalidate(" SENDER@example.com ");
  EXPECT_FALSE(cache.get("sender@example.com", "refresh-1").has_value());
}

TEST(AccessTokenCache, TheThreeProvidersNeverShareEntries) {
  // These entries outlive the test, because the caches belong to the process.
  put_cached_api_access_token(ApiTokenProvider::google, "shared@example.com", "r", "google-token");
  EXPECT_FALSE(get_cached_api_access_token(ApiTokenProvider::microsoft, "shared@example.com", "r").has_value());
  EXPECT_FALSE(get_cached_api_access_token(ApiTokenProvider::zoho, "shared@example.com", "r").has_value());
  put_cached_api_access_token(ApiTokenProvider::zoho, "shared@example.com", "r", "zoho-token");
  invalidate_cached_api_access_token(ApiTokenProvider::microsoft, "shared@example.com");
  EXPECT_EQ(get_cached_api_access_token(ApiTokenProvider::google, "shared@example.com", "r").value_or(""), "google-token");
  EXPECT_EQ(get_cached_api_access_token(ApiTokenProvider::zoho, "shared@example.com", "r").value_or(""), "zoho-token");
}

TEST(AccessTokenCache, FingerprintIsTheSha256OfTheRefreshToken) {
  EXPECT_EQ(refresh_token_fingerprint("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(refresh_token_fingerprint(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace velmora::mail
