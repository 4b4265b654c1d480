#pragma once
// Asks the update endpoint whether a newer version of the application is published for this
// target, architecture and running version.
//
// The endpoint answers 204 when nothing newer is published, and otherwise 200 with a JSON
// object: "version", optional "notes" and "pub_date", and the package either at the top level
// ("url" and "signature") or per target under "platforms" keyed "{target}-{arch}". "signature" is
// the package's minisign signature file, as its text or written as Base64. An offered version that
// is not newer than the running one counts as nothing to install. The manifest is not signed: the
// package's signature names the version and target it was made for (updater_package_claim.h).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::app {

struct AvailableUpdate {
  std::string version;
  std::string current_version;
  std::string download_url;
  std::string signature;  // as the endpoint sent it (minisign text or its Base64)
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
};

struct UpdateCheckRequest {
  std::vector<std::string> endpoints;  // templates with {{target}}, {{arch}} and {{current_version}}
  std::string target;                  // "linux"
  std::string arch;                    // "x86_64", "aarch64"
  std::string current_version;
  bool allow_plain_http = false;
};

// Tries each endpoint in turn; the first usable answer decides. The error of the last endpoint
// when none answers usably.
std::expected<std::optional<AvailableUpdate>, std::string> check_for_update(const UpdateCheckRequest& request);

// Reads one endpoint's answer.
std::expected<std::optional<AvailableUpdate>, std::string> read_update_answer(long status, std::string_view body,
                                                                             const UpdateCheckRequest& request);

}  // namespace velmora::app
