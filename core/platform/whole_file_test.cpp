/*
 * Runs read_whole_file against real files: contents around the size limit, then paths that fail at
 * open and at read. The fixture makes a temporary directory before each test and removes it
 * afterwards.
 */
#include "core/platform/whole_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

class WholeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("velmora-whole-file-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // it is read back.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path dir_;
};

TEST_F(WholeFile, ReadsUpToTheLimitAndRefusesMore) {
  struct Case {
    std::string bytes;
    std::uintmax_t limit;
    bool read;
  };
  // Larger than the reader's 65,536-byte buffer, so the content must be put together from several
  // reads.
  const std::string big(200'000, 'x');
  const std::vector<Case> cases = {
      {"", 0, true},           {"", 10, true},           {"abc", 3, true},          {"abcd", 3, false},
      {"a", 0, false},         {big, big.size(), true},  {big, big.size() - 1, false}, {std::string("a\0b", 3), 3, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto path = write("case" + std::to_string(n++), c.bytes);
    const auto got = read_whole_file(path, c.limit);
    ASSERT_EQ(got.has_value(), c.read) << c.bytes.size() << " of " << c.limit;
    if (got) {
      EXPECT_EQ(*got, c.bytes);
    } else {
      EXPECT_EQ(got.error().kind, WholeFileError::Kind::TooLarge);
      EXPECT_TRUE(got.error().detail.empty());
    }
  }
}

TEST_F(WholeFile, SaysWhyAFileCannotBeRead) {
  const auto missing = read_whole_file(dir_ / "missing", 100);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, WholeFileError::Kind::CannotOpen);
  EXPECT_EQ(missing.error().detail, "No such file or directory");

  // A directory can be opened read-only; it is the read that fails, hence ReadFailed.
  const auto directory = read_whole_file(dir_, 100);
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().kind, WholeFileError::Kind::ReadFailed);
  EXPECT_EQ(directory.error().detail, "Is a directory");
}

}  // namespace
}  // namespace velmora::platform
