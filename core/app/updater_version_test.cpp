/*
 * Checks the version order on a table of pairs, each compared in both directions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/updater_version.h"

namespace velmora::app {
namespace {

TEST(UpdaterVersion, OrdersVersionsLikeTheReleaseChecks) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // The long numbers do not fit in 64 bits, so they would fail if parts were converted to
  // integers. Their second parts point the other way, which shows that the first difference
  // decides.
  const std::vector<Case> cases = {
      {"v1.2", "1.2.0", 0},
      {"1.2.3+build7", "1.2.3", 0},
      {"1.10.0", "1.9.9", 1},
      {"1.2.3.1", "1.2.3", 1},
      {"0.1.5", "0.1.4", 1},
      {"0.1.4", "0.1.4", 0},
      {"0.1.3", "0.1.4", -1},
      {"1.0.0", "1.0.0-rc.1", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-RC.1", "1.0.0-rc.1", 0},
      {"1.2a.0", "1.0.0", 0},
      {" V2.0.0 ", "1.99.99", 1},
      {"1.0.0-", "1.0.0", 0},
      {"1.0.01", "1.0.1", 0},
      {"99999999999999999999999.0", "99999999999999999999998.9", 1},
      {"", "0.0.0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_versions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, and equal versions must stay at zero.
    EXPECT_EQ(compare_versions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace velmora::app
