#pragma once
// The updater's HTTP GET: the update check and the package download. HTTPS only (plain HTTP only
// when the caller allows it, which only a test build's loopback update server does), redirects
// followed within the same rule, certificates always verified, the body handed on in chunks.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::app {

struct UpdaterGetOptions {
  const char* accept = "*/*";
  long connect_timeout_ms = 15'000;
  long total_timeout_ms = 0;     // 0: no limit on the whole transfer (the stall limit below still applies)
  long stall_seconds = 60;       // the transfer fails when less than one byte per second arrives for this long
  std::uint64_t max_bytes = 0;   // the body may not be longer (announced or received)
  const char* too_large = "The update package is larger than Velmora accepts.";
  bool allow_plain_http = false;
};

struct UpdaterGetSink {
  // The final answer's status and announced length, once, before any body chunk (also for an
  // empty body). Returning an error text ends the transfer with that text.
  std::function<std::expected<void, std::string>(long status, std::optional<std::uint64_t> content_length)> on_response;
  // One chunk of the body. Returning an error text ends the transfer with that text.
  std::function<std::expected<void, std::string>(std::string_view chunk)> on_chunk;
};

// The final status. Transport failures, a body cut short, and the sink's own refusals are errors.
std::expected<long, std::string> updater_get(const std::string& url, const UpdaterGetOptions& options,
                                             const UpdaterGetSink& sink);

// The error when the address may not be fetched: not a URL, or not HTTPS (HTTP when allowed).
std::optional<std::string> refused_update_address(std::string_view url, bool allow_plain_http);

}  // namespace velmora::app
