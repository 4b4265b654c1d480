/*
 * Runs tables of trusted comments and of signed claims through the two package claim functions and
 * compares the results with the expected values or exact error texts. A null pointer in a row
 * selects which outcome is expected. The platform is fixed in the second test, so its rows do not
 * depend on the machine that runs them.
 */
#include "core/app/updater_package_claim.h"

#include <gtest/gtest.h>

namespace velmora::app {
namespace {

TEST(PackageClaim, IsReadFromTheFieldsOfTheTrustedComment) {
  struct Case {
    const char* comment;
    const char* version;  // nullptr: refused
    const char* target;
  };
  // The refused rows cover a comment without fields, one needed field missing, a version with
  // nothing after its colon, and a "version:" that is only the content of another field.
  const Case cases[] = {
      {"timestamp:1767225600\tfile:velmora\tversion:0.2.0\ttarget:linux-x86_64", "0.2.0", "linux-x86_64"},
      {"version:1.0.0-beta.2 target:linux-aarch64", "1.0.0-beta.2", "linux-aarch64"},
      {"  target:linux-x86_64   version:v3.1  extra:field ", "v3.1", "linux-x86_64"},
      {"velmora update", nullptr, nullptr},
      {"timestamp:1767225600\tfile:velmora", nullptr, nullptr},
      {"version:0.2.0", nullptr, nullptr},
      {"target:linux-x86_64 version:", nullptr, nullptr},
      {"file:version:0.2.0 target:linux-x86_64", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    auto claim = read_package_claim(c.comment);
    if (!c.version) {
      // The assertion leaves the test on failure, so error() is not called on a result that holds
      // a value, which would be undefined.
      ASSERT_FALSE(claim);
      EXPECT_EQ(claim.error(), "The update signature does not name the version and target of its package.");
      continue;
    }
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_EQ(claim->version, c.version);
    EXPECT_EQ(claim->target, c.target);
  }
}

TEST(PackageClaim, MustMatchTheOfferAndBeNewerThanTheRunningVersion) {
  struct Case {
    const char* signed_version;
    const char* signed_target;
    const char* offered;
    const char* running;
    const char* error;  // nullptr: accepted
  };
  // The 0.1.3 row is both older than the running version and different from the offer. Its
  // expected text pins the order of the checks: the offer is compared before the running version.
  // The 0.1.4 row shows that an equal version is refused too.
  const Case cases[] = {
      {"0.2.0", "linux-x86_64", "0.2.0", "0.1.4", nullptr},
      {"v0.2.0", "linux-x86_64", "0.2.0", "0.1.4", nullptr},
      {"0.1.3", "linux-x86_64", "9.9.9", "0.1.4",
       "The update package is signed as Velmora 0.1.3, but the update server offers it as 9.9.9."},
      {"0.1.4", "linux-x86_64", "0.1.4", "0.1.4",
       "The update package is signed as Velmora 0.1.4, which is not newer than the running version 0.1.4."},
      {"0.1.0", "linux-x86_64", "0.1.0", "0.1.4",
       "The update package is signed as Velmora 0.1.0, which is not newer than the running version 0.1.4."},
      {"0.2.0", "linux-aarch64", "0.2.0", "0.1.4",
       "The update package is signed for linux-aarch64, not for this computer (linux-x86_64)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.signed_version) + " " + c.signed_target + " offered " + c.offered);
    // Only the two versions that the check reads are filled in.
    AvailableUpdate offer;
    offer.version = c.offered;
    offer.current_version = c.running;
    auto checked = check_package_claim({c.signed_version, c.signed_target}, offer, "linux-x86_64");
    if (!c.error) {
      EXPECT_TRUE(checked) << checked.error();
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace velmora::app
