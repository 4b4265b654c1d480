#include "core/app/release_request.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "core/app/test_trust.h"
#include "core/commands/decode.h"
#include "core/mail/provider_text.h"
#include "core/platform/curl_handles.h"
#include "core/platform/url_scheme.h"

namespace velmora::app {

namespace {

constexpr long kTotalTimeoutMs = 30'000;
constexpr long kConnectTimeoutMs = 15'000;


std::string escape_controls(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += ch;
    }
  }
  return out;
}

bool is_web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

constexpr const char* kReleaseServiceOrigin = "https://releases.velmora.app";

// Scheme, host and port (the scheme's default when none is written), lower-cased.
std::optional<std::string> origin_of(CURLU* url) {
  char* raw_port = nullptr;
  if (curl_url_get(url, CURLUPART_PORT, &raw_port, CURLU_DEFAULT_PORT) != CURLUE_OK || !raw_port) return std::nullopt;
  platform::CurlString port(raw_port);
  auto scheme = platform::curl_url_part(url, CURLUPART_SCHEME);
  auto host = platform::curl_url_part(url, CURLUPART_HOST);
  if (!scheme || !host) return std::nullopt;
  std::string origin = *scheme + "://" + *host + ":" + port.get();
  for (char& c : origin) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return origin;
}

// The release service this build talks to: its own, or a test build's loopback stand-in.
std::string release_service_origin() { return test_release_origin().value_or(kReleaseServiceOrigin); }

std::string curl_error_text(CURLcode code, const char* detail) {
  if (detail && *detail) return detail;
  return curl_easy_strerror(code);
}

size_t collect_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

std::expected<ReleaseHttpRequest, std::string> ReleaseHttpRequest::from_json(const commands::Json& value) {
  ReleaseHttpRequest request;
  return commands::FieldReader(value, "ReleaseHttpRequest").required("url", request.url).finish(std::move(request));
}

ReleaseLogFields release_log_fields(std::string_view body) {
  ReleaseLogFields fields{"-", "-"};
  const auto json = commands::Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return fields;
  if (auto id = json.find("request_id"); id != json.end() && id->is_string())
    fields.request_id = escape_controls(id->get_ref<const std::string&>());
  if (auto release = json.find("release"); release != json.end() && release->is_object()) {
    if (auto version = release->find("version"); version != release->end() && version->is_string())
      fields.version = escape_controls(version->get_ref<const std::string&>());
  }
  return fields;
}

std::expected<commands::ReleaseHttpResponse, std::string> release_get_json(const ReleaseHttpRequest& request) {
  const auto started = std::chrono::steady_clock::now();

  platform::CurlUrl url(curl_url());
  if (!url) return std::unexpected("Invalid release service URL: " + std::string(curl_url_strerror(CURLUE_OUT_OF_MEMORY)));
  // Any scheme parses here, so that a foreign one gets its own answer below.
  const std::string scheme_error = "Release service URL must use HTTP or HTTPS.";
  if (auto code = curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), CURLU_NON_SUPPORT_SCHEME);
      code != CURLUE_OK) {
    // curl wants "//" after every scheme; "mailto:…" or "data:…" are URLs all the same, of a
    // scheme this command refuses.
    if (const auto scheme = platform::url_scheme(request.url); !scheme.empty() && !is_web_scheme(scheme) &&
                                                              request.url.find("//") != scheme.size() + 1)
      return std::unexpected(scheme_error);
    return std::unexpected("Invalid release service URL: " + std::string(curl_url_strerror(code)));
  }
  const auto scheme = platform::curl_url_part(url.get(), CURLUPART_SCHEME);
  if (!scheme || !is_web_scheme(*scheme)) return std::unexpected(scheme_error);
  // Only the release service is asked: the page cannot have the core fetch another address.
  const std::string service = release_service_origin();
  platform::CurlUrl service_url(curl_url());
  if (!service_url || curl_url_set(service_url.get(), CURLUPART_URL, service.c_str(), 0) != CURLUE_OK ||
      origin_of(url.get()) != origin_of(service_url.get()))
    return std::unexpected("Release service URL must point to the release service at " + service + ".");
  const std::string path = platform::curl_url_part(url.get(), CURLUPART_PATH).value_or("/");

  char error_buffer[CURL_ERROR_SIZE] = {};
  std::string body;
  platform::CurlHeaderList headers(curl_slist_append(nullptr, "Accept: application/json"));
  if (!headers) return std::unexpected(std::string("Could not create the release HTTP client: out of memory"));
  const auto extra_ca = extra_ca_file();
  // A client of its own for this one call, dropped at the end (before everything it points to).
  platform::CurlEasy easy(curl_easy_init());
  if (!easy) return std::unexpected(std::string("Could not create the release HTTP client: curl_easy_init failed"));

  CURLcode setup = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (setup == CURLE_OK) setup = curl_easy_setopt(easy.get(), option, value);
  };
  set(CURLOPT_ERRORBUFFER, error_buffer);
  set(CURLOPT_CURLU, url.get());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed as the updater follows them: to HTTPS only (a test build's loopback
  // service over plain HTTP may also redirect to plain HTTP), at most five.
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 5L);
  set(CURLOPT_REDIR_PROTOCOLS_STR, service.starts_with("http:") ? "http,https" : "https");
  set(CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
  set(CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_WRITEFUNCTION, &collect_body);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&body));
  if (extra_ca) set(CURLOPT_CAINFO, extra_ca->c_str());
  if (setup != CURLE_OK)
    return std::unexpected("Could not create the release HTTP client: " + curl_error_text(setup, error_buffer));

  const CURLcode performed = curl_easy_perform(easy.get());
  long status = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  if (performed != CURLE_OK) {
    // A failure after the status line arrived is a failure to read the body.
    const std::string detail = curl_error_text(performed, error_buffer);
    if (status >= 200) return std::unexpected("Could not read the release response: " + detail);
    return std::unexpected("Could not reach the release service: " + detail);
  }
  // Read as text whatever its bytes: a sequence that is not UTF-8 becomes U+FFFD, so a usable
  // answer never turns into an error.
  body = mail::lossy_utf8(body);

  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  const auto fields = release_log_fields(body);
  const std::string line = "[Velmora Updater] GET " + path + " HTTP " + std::to_string(status) +
                           " duration_ms=" + std::to_string(elapsed) + " request_id=" + fields.request_id +
                           " version=" + fields.version + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);

  return commands::ReleaseHttpResponse{static_cast<std::uint16_t>(status), std::move(body)};
}

}  // namespace velmora::app
