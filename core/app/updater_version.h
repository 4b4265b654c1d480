#pragma once
// The order of application versions as the updater applies it to an offered update: numeric core
// parts ("1.10.0" after "1.9.9"), a release after its pre-releases, "v" prefixes and build
// metadata ignored. The same order the interface layer's release checks use.

#include <string_view>

namespace velmora::app {

// 1 when a is newer than b, -1 when a is older, 0 when they name the same version.
int compare_versions(std::string_view a, std::string_view b);

}  // namespace velmora::app
