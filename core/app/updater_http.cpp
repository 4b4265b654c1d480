/*
 * Performs one blocking HTTP GET with libcurl and streams the body to the caller's sink.
 * updater_get vets the address, sets up a handle and runs it; libcurl then calls on_body on the
 * same thread, which uses respond_once to report status and length before the first chunk. A
 * callback that wants to stop stores its reason in Transfer::refusal, and updater_get prefers that
 * text to libcurl's own error.
 */
#include "core/app/updater_http.h"

#include <curl/curl.h>

#include <memory>
#include <vector>

#include "core/app/test_trust.h"
#include "core/platform/curl_handles.h"

namespace velmora::app {

namespace {

struct Transfer {
  CURL* easy = nullptr;
  const UpdaterGetOptions* options = nullptr;
  const UpdaterGetSink* sink = nullptr;
  bool responded = false;
  std::uint64_t received = 0;
  std::string refusal;  // set when a callback ended the transfer
};

// Called from on_body for each chunk and once more after the transfer; the flag lets the sink's
// on_response run at most once, and the later call covers an answer with an empty body.
std::expected<void, std::string> respond_once(Transfer& transfer) {
  if (transfer.responded) return {};
  transfer.responded = true;
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t length = -1;
  curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  std::optional<std::uint64_t> announced;
  if (length >= 0) announced = static_cast<std::uint64_t>(length);
  // An error answer passes this test whatever its length, so on_response can see its status first;
  // the running count in on_body still applies to it.
  if (announced && transfer.options->max_bytes > 0 && *announced > transfer.options->max_bytes && status >= 200 &&
      status < 300)
    return std::unexpected(std::string(transfer.options->too_large));
  if (transfer.sink->on_response) return transfer.sink->on_response(status, announced);
  return {};
}

// libcurl aborts the transfer when the return value differs from the number of bytes offered, so 0
// means stop.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (auto ok = respond_once(transfer); !ok) {
    transfer.refusal = ok.error();
    return 0;
  }
  transfer.received += length;
  // Counted before delivery: with a limit of 10, two chunks of 6 bytes give 6, which is handed on,
  // and 12, which is refused without reaching the sink.
  if (transfer.options->max_bytes > 0 && transfer.received > transfer.options->max_bytes) {
    transfer.refusal = transfer.options->too_large;
    return 0;
  }
  if (transfer.sink->on_chunk) {
    if (auto ok = transfer.sink->on_chunk(std::string_view(data, length)); !ok) {
      transfer.refusal = ok.error();
      return 0;
    }
  }
  return length;
}

std::string curl_text(CURLcode code, const char* detail) {
  if (detail && *detail) return detail;
  return curl_easy_strerror(code);
}

}  // namespace

std::optional<std::string> refused_update_address(std::string_view url, bool allow_plain_http) {
  platform::CurlUrl parsed(curl_url());
  const std::string text(url);
  // The flag lets an address with a scheme unknown to this libcurl parse, so it gets the HTTPS
  // message below and not the one about an invalid URL.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return "The update address is not a valid URL: " + text;
  const auto scheme = platform::curl_url_part(parsed.get(), CURLUPART_SCHEME);
  if (!scheme) return "The update address is not a valid URL: " + text;
  const std::string_view value(*scheme);
  if (value == "https" || (allow_plain_http && value == "http")) return std::nullopt;
  return "The update address must use HTTPS: " + text;
}

std::expected<long, std::string> updater_get(const std::string& url, const UpdaterGetOptions& options,
                                             const UpdaterGetSink& sink) {
  if (auto refused = refused_update_address(url, options.allow_plain_http)) return std::unexpected(*refused);
  platform::CurlEasy easy(curl_easy_init());
  if (!easy) return std::unexpected(std::string("Could not start the update transfer."));

  const std::string accept = std::string("Accept: ") + options.accept;
  platform::CurlHeaderList headers(curl_slist_append(nullptr, accept.c_str()));
  curl_slist* mappings = nullptr;
  for (const auto& mapping : connect_to_mappings()) {
    // On failure curl_slist_append returns null and leaves the old list alone, so it must be freed
    // here; connect_to takes ownership only after the loop.
    curl_slist* grown = curl_slist_append(mappings, mapping.c_str());
    if (!grown) {
      curl_slist_free_all(mappings);
      return std::unexpected(std::string("Could not start the update transfer."));
    }
    mappings = grown;
  }
  platform::CurlHeaderList connect_to(mappings);
  const auto extra_ca = extra_ca_file();
  // Used for the first request and for redirects, so an https address cannot lead to an http one
  // unless plain HTTP is allowed.
  const char* protocols = options.allow_plain_http ? "http,https" : "https";

  Transfer transfer;
  transfer.easy = easy.get();
  transfer.options = &options;
  transfer.sink = &sink;
  char error_buffer[CURL_ERROR_SIZE] = {};

  CURLcode setup = CURLE_OK;
  // Keeps the first failure and skips the remaining options. curl_easy_setopt is variadic, which
  // is why numbers are passed as long.
  auto set = [&](CURLoption option, auto value) {
    if (setup == CURLE_OK) setup = curl_easy_setopt(easy.get(), option, value);
  };
  set(CURLOPT_ERRORBUFFER, error_buffer);
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_PROTOCOLS_STR, protocols);
  set(CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 5L);
  set(CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
  if (options.total_timeout_ms > 0) set(CURLOPT_TIMEOUT_MS, options.total_timeout_ms);
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_USERAGENT, "Velmora-Updater");
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  if (connect_to) set(CURLOPT_CONNECT_TO, connect_to.get());
  if (extra_ca) set(CURLOPT_CAINFO, extra_ca->c_str());
  if (setup != CURLE_OK) return std::unexpected("Could not start the update transfer: " + curl_text(setup, error_buffer));

  const CURLcode performed = curl_easy_perform(easy.get());
  // Must come first: a stop by on_body surfaces from libcurl as a write error, which would
  // otherwise be reported as an unreachable server.
  if (!transfer.refusal.empty()) return std::unexpected(transfer.refusal);
  if (performed != CURLE_OK) {
    if (performed == CURLE_PARTIAL_FILE)
      return std::unexpected("The update transfer ended before it was complete: " + curl_text(performed, error_buffer));
    return std::unexpected("Could not reach the update server: " + curl_text(performed, error_buffer));
  }
  // An answer without a body still reports its status and length.
  if (auto ok = respond_once(transfer); !ok) return std::unexpected(ok.error());
  long status = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace velmora::app
