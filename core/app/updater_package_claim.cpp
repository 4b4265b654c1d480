/*
 * Turns the trusted comment of a signature into a version and target, then holds that claim
 * against the server's offer and the running version. A caller reads the claim first and passes it
 * on to the check. Both functions report a refusal as a full sentence in the error value.
 */
#include "core/app/updater_package_claim.h"

#include <algorithm>

#include "core/app/updater_version.h"

namespace velmora::app {

namespace {

constexpr std::string_view kBlanks = " \t";

}  // namespace

std::expected<PackageClaim, std::string> read_package_claim(std::string_view trusted_comment) {
  PackageClaim claim;
  std::size_t at = 0;
  while (at < trusted_comment.size()) {
    const auto start = trusted_comment.find_first_not_of(kBlanks, at);
    if (start == std::string_view::npos) break;
    // The last field has no blank after it, so the search gives npos, the largest size, and the
    // minimum brings it back to the end of the text.
    const auto end = std::min(trusted_comment.find_first_of(kBlanks, start), trusted_comment.size());
    const auto field = trusted_comment.substr(start, end - start);
    // The name must open the field, so "file:version:0.2.0" sets nothing. When a name is repeated,
    // the last one wins.
    if (field.starts_with("version:")) claim.version = std::string(field.substr(8));
    if (field.starts_with("target:")) claim.target = std::string(field.substr(7));
    at = end;
  }
  if (claim.version.empty() || claim.target.empty())
    return std::unexpected(std::string("The update signature does not name the version and target of its package."));
  return claim;
}

std::expected<void, std::string> check_package_claim(const PackageClaim& claim, const AvailableUpdate& offered,
                                                     std::string_view platform) {
  if (claim.target != platform)
    return std::unexpected("The update package is signed for " + claim.target + ", not for this computer (" +
                           std::string(platform) + ").");
  // Compared as versions, not as text, so a signed "v0.2.0" fits an offered "0.2.0".
  if (compare_versions(claim.version, offered.version) != 0)
    return std::unexpected("The update package is signed as Velmora " + claim.version +
                           ", but the update server offers it as " + offered.version + ".");
  if (compare_versions(claim.version, offered.current_version) <= 0)
    return std::unexpected("The update package is signed as Velmora " + claim.version +
                           ", which is not newer than the running version " + offered.current_version + ".");
  return {};
}

}  // namespace velmora::app
