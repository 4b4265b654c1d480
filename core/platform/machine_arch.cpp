/*
 * Reads the machine name from uname and maps two alternative spellings to the release names,
 * passing other names through unchanged.
 */
#include "core/platform/machine_arch.h"

#include <sys/utsname.h>

namespace velmora::platform {

std::string release_arch_name(std::string_view machine) {
  if (machine == "arm64") return "aarch64";
  if (machine == "amd64") return "x86_64";
  return std::string(machine);
}

std::string machine_arch() {
  utsname info{};
  if (uname(&info) != 0) return "unknown";
  return release_arch_name(info.machine);
}

}  // namespace velmora::platform
