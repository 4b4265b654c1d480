#pragma once
// One GET of a release-service URL: the HTTP status and the body text, whatever the status, and
// one "[Velmora Updater]" line on standard output per completed request.

#include <expected>
#include <string>
#include <string_view>

#include "core/commands/json.h"
#include "core/commands/result_records.h"

namespace velmora::app {

struct ReleaseHttpRequest {
  std::string url;

  static std::expected<ReleaseHttpRequest, std::string> from_json(const commands::Json& value);
};

// Blocks for at most about 30 s. Only URLs of the release service's origin are fetched (a test
// build's may be a loopback stand-in, test_trust.h); redirects are followed to HTTPS only; the body
// is read as text with bytes that are not UTF-8 replaced. Rejects with one of the texts "Invalid
// release service URL: {}", "Release service URL must use HTTP or HTTPS.", "Release service URL
// must point to the release service at {}.", "Could not create the release HTTP client: {}",
// "Could not reach the release service: {}" or "Could not read the release response: {}"; no log
// line is written then.
std::expected<commands::ReleaseHttpResponse, std::string> release_get_json(const ReleaseHttpRequest& request);

// What the log line shows of a body: the top-level "request_id" and the "version" inside the
// top-level "release" object when each is a JSON string, "-" otherwise or when the body is not
// JSON. Control characters in the values are written as escapes so a value cannot start a line.
struct ReleaseLogFields {
  std::string request_id;
  std::string version;
};
ReleaseLogFields release_log_fields(std::string_view body);

}  // namespace velmora::app
