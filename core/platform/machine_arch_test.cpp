#include "core/platform/machine_arch.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <string>
#include <vector>

namespace velmora::platform {
namespace {

// The update manifest's keys and the signed comment name the target "linux-x86_64" or
// "linux-aarch64"; the page maps the same names to its release identity. Debian's package names
// for the same machines ("amd64", "arm64") must come out as those names.
TEST(MachineArch, MachineNamesBecomeReleaseNames) {
  struct Case {
    const char* machine;
    const char* release;
  };
  const std::vector<Case> cases = {
      {"x86_64", "x86_64"}, {"amd64", "x86_64"},   {"aarch64", "aarch64"}, {"arm64", "aarch64"},
      {"riscv64", "riscv64"}, {"i686", "i686"},    {"armv7l", "armv7l"},   {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(release_arch_name(c.machine), c.release) << c.machine;
}

TEST(MachineArch, ThisComputersNameIsTheKernelsMachineInTheReleaseName) {
  utsname info{};
  ASSERT_EQ(uname(&info), 0);
  const std::string arch = machine_arch();
  EXPECT_EQ(arch, release_arch_name(info.machine));
  EXPECT_NE(arch, "amd64");
  EXPECT_NE(arch, "arm64");
  EXPECT_FALSE(arch.empty());
}

}  // namespace
}  // namespace velmora::platform
