#include "core/app/test_trust.h"

#include <cstdlib>

namespace velmora::app {

std::optional<std::string> extra_ca_file() {
#ifdef VELMORA_TEST_HOOKS
  if (const char* path = std::getenv("VELMORA_TEST_CA_FILE"); path && *path) return std::string(path);
#endif
  return std::nullopt;
}

}  // namespace velmora::app
