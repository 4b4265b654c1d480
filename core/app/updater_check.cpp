/*
 * Turns an update endpoint's reply into one of three results: an update to offer, nothing to
 * install, or an error text. check_for_update fetches the configured endpoints in order, collects
 * a reply in a fresh body, and passes status and body to read_update_answer. An error moves on to
 * the next endpoint, while a usable reply ends the search. No state is kept between calls.
 */
#include "core/app/updater_check.h"

#include "core/app/app_config.h"
#include "core/app/updater_http.h"
#include "core/app/updater_version.h"
#include "core/commands/json.h"

namespace velmora::app {

namespace {

// 1 << 20 is 1,048,576 bytes; it bounds the memory that the body string in check_for_update can
// take.
constexpr std::uint64_t kMaxAnswerBytes = 1 << 20;

// A missing key and a value of another type look the same to the caller, so "version":2 reads as
// absent instead of making get throw.
std::optional<std::string> text_field(const commands::Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::expected<std::optional<AvailableUpdate>, std::string> read_update_answer(long status, std::string_view body,
                                                                             const UpdateCheckRequest& request) {
  // This converts to a successful result holding an empty optional, which callers must tell apart
  // from an error.
  if (status == 204) return std::nullopt;
  if (status != 200) return std::unexpected("The update server answered HTTP " + std::to_string(status) + ".");
  auto parsed = commands::parse_json_strict(body);
  if (!parsed || !parsed->is_object()) return std::unexpected(std::string("The update server's answer is not a JSON object."));
  const auto& answer = *parsed;

  AvailableUpdate update;
  update.current_version = request.current_version;
  auto version = text_field(answer, "version");
  if (!version || version->find_first_not_of(" \t") == std::string::npos)
    return std::unexpected(std::string("The update server's answer names no version."));
  update.version = *version;
  // Decided before the package is looked up, so an old version without a package for this platform
  // is no error.
  if (compare_versions(update.version, request.current_version) <= 0) return std::nullopt;

  const commands::Json* package = &answer;
  // When "platforms" is present, a top-level "url" is ignored, even if the key for this machine is
  // missing.
  if (auto platforms = answer.find("platforms"); platforms != answer.end()) {
    const std::string key = request.target + "-" + request.arch;
    if (!platforms->is_object() || !platforms->contains(key) || !(*platforms)[key].is_object())
      return std::unexpected("The update server offers no package for " + key + ".");
    package = &(*platforms)[key];
  }
  auto url = text_field(*package, "url");
  auto signature = text_field(*package, "signature");
  if (!url || url->empty() || !signature || signature->empty())
    return std::unexpected(std::string("The update server's answer lacks the package address or its signature."));
  if (auto refused = refused_update_address(*url, request.allow_plain_http)) return std::unexpected(*refused);
  update.download_url = *url;
  update.signature = *signature;
  update.notes = text_field(answer, "notes");
  update.pub_date = text_field(answer, "pub_date");
  return update;
}

std::expected<std::optional<AvailableUpdate>, std::string> check_for_update(const UpdateCheckRequest& request) {
  if (request.endpoints.empty()) return std::unexpected(std::string("No update endpoint is configured."));
  std::string last_error;
  for (const auto& endpoint : request.endpoints) {
    const auto url = update_endpoint_url(endpoint, request.target, request.arch, request.current_version);
    std::string body;
    UpdaterGetOptions options;
    options.accept = "application/json";
    options.total_timeout_ms = 30'000;
    options.max_bytes = kMaxAnswerBytes;
    options.too_large = "The update server's answer is too long.";
    options.allow_plain_http = request.allow_plain_http;
    UpdaterGetSink sink;
    sink.on_chunk = [&body](std::string_view chunk) -> std::expected<void, std::string> {
      body.append(chunk);
      return {};
    };
    auto status = updater_get(url, options, sink);
    if (!status) {
      last_error = status.error();
      continue;
    }
    auto answer = read_update_answer(*status, body, request);
    // True for an empty optional too, so a 204 from the first endpoint keeps the second from being
    // asked.
    if (answer) return answer;
    last_error = answer.error();
  }
  return std::unexpected(last_error);
}

}  // namespace velmora::app
