/*
 * Prepares what the sign-in flows send and record: random PKCE values, the authorization address,
 * UTC time stamps and lists of scopes. The functions keep no shared state, so they can be called
 * in any order. Two build on others here: a new PKCE set hashes its own verifier, and the
 * current-time stamp formats the clock reading. The address goes through libcurl's URL parser
 * first, and only then receives its encoded parameters.
 */
#include "core/signin/signin_support.h"

#include <curl/curl.h>
#include <openssl/sha.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "core/mail/random_url_safe.h"
#include "core/platform/base64.h"

namespace velmora::signin {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};

}  // namespace

PkceValues new_pkce_values() {
  PkceValues values;
  values.state = mail::random_url_safe(32);
  values.verifier = mail::random_url_safe(64);
  // The hash covers the Base64 text, not the random bytes behind it, because the server hashes the
  // verifier string it is later sent.
  values.challenge = pkce_challenge(values.verifier);
  return values;
}

std::string pkce_challenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return platform::base64_url_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::expected<std::string, std::string> authorization_address(std::string_view base, const mail::FormFields& parameters) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::unexpected(std::string("out of memory"));
  // libcurl needs a terminating null, which a string_view does not promise.
  const std::string text(base);
  if (auto code = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0); code != CURLUE_OK)
    return std::unexpected(std::string(curl_url_strerror(code)));
  // The parameters are appended as they are encoded here (curl would rewrite their escapes).
  curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
  char* raw = nullptr;
  if (auto code = curl_url_get(url.get(), CURLUPART_URL, &raw, 0); code != CURLUE_OK || !raw)
    return std::unexpected(std::string(curl_url_strerror(code)));
  // The string belongs to libcurl's allocator, so it must be released with curl_free, not delete.
  std::unique_ptr<char, CurlStringDeleter> owned(raw);
  std::string address(owned.get());
  // "/auth" gains "?", "/auth?x=1" gains "&", and an address already ending in "?" gains nothing.
  if (!address.ends_with('?')) address += address.find('?') == std::string::npos ? "?" : "&";
  address += mail::form_encode(parameters);
  return address;
}

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
  const auto since_epoch = time.time_since_epoch();
  // Rounding down keeps the remainder between 0 and 999,999,999 even before 1970: -0.25 s becomes
  // second -1 plus 750,000,000 ns.
  auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count();
  const std::time_t whole = static_cast<std::time_t>(seconds.count());
  std::tm utc{};
  gmtime_r(&whole, &utc);
  char base[64];
  std::snprintf(base, sizeof base, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  std::string out(base);
  if (nanos != 0) {
    char fraction[32];
    // The shortest lossless width wins: 120,000,000 ns gives ".120", 120,500,000 gives ".120500"
    // and 1 gives ".000000001".
    if (nanos % 1'000'000 == 0)
      std::snprintf(fraction, sizeof fraction, ".%03lld", static_cast<long long>(nanos / 1'000'000));
    else if (nanos % 1'000 == 0)
      std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(nanos / 1'000));
    else
      std::snprintf(fraction, sizeof fraction, ".%09lld", static_cast<long long>(nanos));
    out += fraction;
  }
  return out + "+00:00";
}

std::string rfc3339_utc_now() { return rfc3339_utc(std::chrono::system_clock::now()); }

std::vector<std::string> split_at_white_space(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !space(text[i])) ++i;
    // Trailing white space leaves an empty range here, which is dropped; " a  b " gives "a" and
    // "b".
    if (i > start) pieces.emplace_back(text.substr(start, i - start));
  }
  return pieces;
}

}  // namespace velmora::signin
