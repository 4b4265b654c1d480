/*
 * Runs the attachment check against real files, folders and symbolic links in a temporary
 * directory made afresh for each test. The tests cover the size limits at their exact edges, which
 * failure is reported when several files are bad, and which kinds of path are refused. Error texts
 * are compared word for word, so a change to a message in the check has to be made here too.
 */
#include "core/mail/attachment_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmora::mail {
namespace {

namespace fs = std::filesystem;

// Owns the temporary directory: it is created before each test and removed with its contents
// afterwards.
class smtpAttachmentCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/velmora-attachments.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // remove_all deletes symbolic links themselves and does not follow them, so the links to /proc
  // and /dev made below leave their targets alone.
  void TearDown() override { fs::remove_all(dir_); }

  // A sparse file of exactly `size` bytes.
  std::string file(const std::string& name, std::uint64_t size) {
    const fs::path path = dir_ / name;
    // The file has to exist first, since resize_file fails on a missing path. Growing it then sets
    // the reported size without writing 20 MB of data.
    std::ofstream(path).close();
    fs::resize_file(path, size);
    return path.string();
  }

  // The claimed size defaults to 1 whatever the file holds, because the check measures the file on
  // disk.
  static EmailAttachmentInput input(const std::string& name, const std::string& path, std::uint64_t claimed = 1) {
    return EmailAttachmentInput{"id-" + name, name, path, claimed, "application/pdf"};
  }

  fs::path dir_;
};

TEST_F(smtpAttachmentCheck, AppliesThePerFileAndTotalLimits) {
  EXPECT_TRUE(validate_attachment_inputs({}).has_value());
  // A file of exactly 20,971,520 bytes passes; the limit refuses only what is larger.
  EXPECT_TRUE(validate_attachment_inputs({input("exact.pdf", file("exact", kMaxAttachmentBytes))}).has_value());

  // The claimed size is not believed: the file itself is one byte over.
  auto over = validate_attachment_inputs({input("big.pdf", file("big", kMaxAttachmentBytes + 1), 10)});
  EXPECT_EQ(over.error(), "Attachment 'big.pdf' is larger than the 20 MB Velmora per-file safety limit.");

  // Two files of 12,582,912 bytes add up to 25,165,824, exactly the total limit, and each is below
  // the per-file limit. One more byte in a third file can therefore trip only the total check.
  const std::string half_a = file("a", 12'582'912), half_b = file("b", 12'582'912);
  EXPECT_TRUE(validate_attachment_inputs({input("a", half_a), input("b", half_b)}).has_value());
  auto total = validate_attachment_inputs({input("a", half_a), input("b", half_b), input("c", file("c", 1))});
  EXPECT_EQ(total.error(), "The selected attachments exceed the 24 MB Velmora total attachment safety limit.");
}

TEST_F(smtpAttachmentCheck, ReportsTheFirstFailingFileByName) {
  const std::string ok = file("ok", 10);
  fs::create_directory(dir_ / "folder");
  fs::create_symlink(ok, dir_ / "link");

  struct Case {
    std::vector<EmailAttachmentInput> list;
    std::string expected;  // empty: passes
  };
  // In the first case the folder would fail too, but the loop stops at the missing file before it.
  // In the last case the first two files already sum to 41,943,040 bytes, over the total limit,
  // yet the third file's own error wins because the total is compared after the loop.
  const Case cases[] = {
      {{input("first", ok), input("gone.pdf", (dir_ / "missing").string()), input("dir", (dir_ / "folder").string())},
       "Attachment 'gone.pdf' is no longer available at its saved location."},
      {{input("folder", (dir_ / "folder").string())}, "Attachment 'folder' is not a readable file."},
      {{input("dev", "/dev/null")}, "Attachment 'dev' is not a readable file."},
      {{input("link", (dir_ / "link").string())}, ""},
      {{input("nul", ok + std::string(1, '\0') + "x")},
       "Attachment 'nul' is no longer available at its saved location."},
      // Every file passes its own check before the total is reported.
      {{input("a", file("a", kMaxAttachmentBytes)), input("b", file("b", kMaxAttachmentBytes)),
        input("huge", file("huge", kMaxAttachmentBytes + 1))},
       "Attachment 'huge' is larger than the 20 MB Velmora per-file safety limit."},
  };
  for (const auto& c : cases) {
    auto result = validate_attachment_inputs(c.list);
    // The text after << is evaluated only when the expectation fails, so error() is not called on
    // a result that holds a value.
    if (c.expected.empty())
      EXPECT_TRUE(result.has_value()) << result.error();
    else
      EXPECT_EQ(result.error(), c.expected);
  }
}

// A path names a file the user picked: never a relative path (it would be resolved against the
// process's working directory) and never the kernel's or the devices' pseudo files, which report
// themselves as regular files (/proc/self/environ holds the process's environment).
TEST_F(smtpAttachmentCheck, RefusesRelativePathsAndPseudoFilesEvenThroughLinks) {
  const std::string ok = file("ok", 10);
  fs::create_directory(dir_ / "folder");
  fs::create_symlink(ok, dir_ / "to-file");
  fs::create_symlink(dir_ / "to-file", dir_ / "to-link-to-file");
  fs::create_symlink("/proc/self/environ", dir_ / "to-environ");
  fs::create_symlink("/dev/zero", dir_ / "to-device");
  fs::create_symlink(dir_ / "folder", dir_ / "to-folder");
  // A link can be created without its target. Resolving it fails later, so it counts as
  // unavailable and not as an unreadable file.
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  // The two assertions below show that this path is relative and does reach the file, so the
  // refusal comes from the missing leading slash and not from a missing file.
  const std::string relative = fs::relative(ok, fs::current_path()).string();
  ASSERT_FALSE(relative.starts_with("/"));
  ASSERT_TRUE(fs::is_regular_file(relative)) << "the relative path names the file from here";

  const std::string unavailable = "is no longer available at its saved location.";
  const std::string not_a_file = "is not a readable file.";
  struct Case {
    const char* label;
    std::string path;
    std::string error;  // the end of the error; empty: passes
  };
  // Links and dotted paths are resolved before the tree is compared: /tmp/../dev/null becomes
  // /dev/null, and /proc/self becomes the process's own folder, still under /proc.
  const std::vector<Case> cases = {
      {"an absolute path to a file", ok, ""},
      {"a link to a file", (dir_ / "to-file").string(), ""},
      {"a link to a link to a file", (dir_ / "to-link-to-file").string(), ""},
      {"a relative path", relative, unavailable},
      {"a path relative to the working directory's parent", "../" + relative, unavailable},
      {"the empty path", "", unavailable},
      {"the process environment", "/proc/self/environ", not_a_file},
      {"another process file", "/proc/self/status", not_a_file},
      {"the kernel's settings", "/proc/sys/kernel/hostname", not_a_file},
      {"a device", "/dev/zero", not_a_file},
      {"a device through a dotted path", "/tmp/../dev/null", not_a_file},
      {"a link to the process environment", (dir_ / "to-environ").string(), not_a_file},
      {"a link to a device", (dir_ / "to-device").string(), not_a_file},
      {"a link to a folder", (dir_ / "to-folder").string(), not_a_file},
      {"a dangling link", (dir_ / "dangling").string(), unavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto result = validate_attachment_inputs({input("file.pdf", c.path)});
    if (c.error.empty()) {
      EXPECT_TRUE(result.has_value()) << result.error();
    } else {
      // Stops the test here on an unexpected success, since error() may not be called on a result
      // that holds a value.
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), "Attachment 'file.pdf' " + c.error);
    }
  }
  // /sys holds regular-looking files too, where the machine has one.
  for (const char* path : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state", "/sys/kernel/uevent_seqnum"}) {
    // Which of these files exist depends on the kernel, so absent ones are skipped; with none
    // present the loop checks nothing.
    if (!fs::is_regular_file(path)) continue;
    SCOPED_TRACE(path);
    EXPECT_EQ(validate_attachment_inputs({input("file.pdf", path)}).error(), "Attachment 'file.pdf' " + not_a_file);
  }
}

}  // namespace
}  // namespace velmora::mail
