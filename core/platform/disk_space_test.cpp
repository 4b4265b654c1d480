/*
 * Checks disk_space against a mounted tmpfs, before and after writing to it, and against a path
 * that does not exist. The fixture mounts a fresh folder for its test and unmounts it afterwards;
 * an empty folder_ means there is nothing to undo.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/platform/disk_space.h"

namespace velmora::platform {
namespace {

// A file system of a known size: a 16 MiB tmpfs on a fresh folder (needs root; skipped otherwise).
class SmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/velmora-disk-space-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=16m") != 0) {
      // Copied before the folder is removed, since that call may change errno.
      const std::string why = std::strerror(errno);
      std::filesystem::remove(folder_);
      // TearDown runs after a skip too and returns early on the empty path.
      folder_.clear();
      GTEST_SKIP() << "cannot mount a tmpfs here: " << why;
    }
  }
  void TearDown() override {
    if (folder_.empty()) return;
    // Unmounting comes first, because a folder in use as a mount point cannot be removed.
    umount(folder_.c_str());
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
};

TEST_F(SmallDisk, ReportsTheRoomLeftOnTheFileSystemOfTheFolder) {
  constexpr std::uint64_t kMiB = 1 << 20;
  auto empty = disk_space(folder_);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->total_bytes, 16 * kMiB);
  EXPECT_EQ(empty->available_bytes, 16 * kMiB);

  std::filesystem::create_directories(folder_ / "velmora");
  {
    // The inner scope closes the stream, so its buffer is written out before the second
    // measurement.
    std::ofstream file(folder_ / "velmora" / "filler", std::ios::binary);
    const std::string block(kMiB, 'x');
    for (int i = 0; i < 12; ++i) file.write(block.data(), block.size());
  }
  auto filled = disk_space(folder_ / "velmora");
  ASSERT_TRUE(filled) << filled.error();
  EXPECT_EQ(filled->total_bytes, 16 * kMiB);
  // 16 MiB less twelve blocks of 1 MiB.
  EXPECT_EQ(filled->available_bytes, 4 * kMiB);
}

TEST(DiskSpace, AMissingFolderIsTheSystemsError) {
  auto space = disk_space("/nonexistent/velmora-folder");
  ASSERT_FALSE(space);
  EXPECT_EQ(space.error(), "No such file or directory");
}

}  // namespace
}  // namespace velmora::platform
