#pragma once
// What an update package's signature says it is. The trusted comment of a minisign signature is
// covered by the signature's global signature, so the version and the target a package was built
// for are written there when it is signed:
//
//   minisign -S -t 'version:0.2.0 target:linux-x86_64' -m velmora
//
// (fields "name:value", separated by blanks or tabs; other fields, such as minisign's own
// "timestamp:" and "file:", are ignored). The update server's manifest is not signed: its version
// must be the signed one, the signed target must be this computer's, and the signed version must be
// newer than the running one, so that a validly signed older or foreign package served under a
// newer version number is never installed.

#include <expected>
#include <string>
#include <string_view>

#include "core/app/updater_check.h"

namespace velmora::app {

struct PackageClaim {
  std::string version;
  std::string target;  // "{target}-{arch}", as the manifest's "platforms" keys name it
};

// The version and target named in a trusted comment; an error when either is missing.
std::expected<PackageClaim, std::string> read_package_claim(std::string_view trusted_comment);

// Checks a claim against the update the server offered and this computer's platform.
std::expected<void, std::string> check_package_claim(const PackageClaim& claim, const AvailableUpdate& offered,
                                                     std::string_view platform);

}  // namespace velmora::app
