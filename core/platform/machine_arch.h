#pragma once
// The processor architecture of this computer under the name releases use: the "{arch}" of the
// update endpoint, of the manifest's "linux-{arch}" keys and of the signed trusted comment
// "target:linux-{arch}", and the name the shell reports to the page. These are the kernel's names
// ("x86_64", "aarch64"), not Debian's package architectures ("amd64", "arm64").

#include <string>
#include <string_view>

namespace velmora::platform {

// A machine name as uname(2) or another system reports it, in the release name: "amd64" becomes
// "x86_64" and "arm64" becomes "aarch64"; any other name is kept as it is.
std::string release_arch_name(std::string_view machine);

// This computer's architecture (uname's machine through release_arch_name), "unknown" when uname
// fails.
std::string machine_arch();

}  // namespace velmora::platform
