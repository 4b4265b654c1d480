#pragma once
// Extra trust for the loopback peers of the tests. Only a test build (VELMORA_TEST_HOOKS) reads
// it; release builds always answer "none". Certificate and host-name verification stay on.

#include <optional>
#include <string>

namespace velmora::app {

// A CA file trusted in addition to the system store: $VELMORA_TEST_CA_FILE in test builds.
std::optional<std::string> extra_ca_file();

}  // namespace velmora::app
