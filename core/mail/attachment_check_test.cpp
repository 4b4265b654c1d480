#include "core/mail/attachment_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace velmora::mail {
namespace {

namespace fs = std::filesystem;

class smtpAttachmentCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-attachments.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A sparse file of exactly `size` bytes.
  std::string file(const std::string& name, std::uint64_t size) {
    const fs::path path = dir_ / name;
    std::ofstream(path).close();
    fs::resize_file(path, size);
    return path.string();
  }

  static EmailAttachmentInput input(const std::string& name, const std::string& path, std::uint64_t claimed = 1) {
    return EmailAttachmentInput{"id-" + name, name, path, claimed, "application/pdf"};
  }

  fs::path dir_;
};

TEST_F(smtpAttachmentCheck, AppliesThePerFileAndTotalLimits) {
  EXPECT_TRUE(validate_attachment_inputs({}).has_value());
  EXPECT_TRUE(validate_attachment_inputs({input("exact.pdf", file("exact", kMaxAttachmentBytes))}).has_value());

  // The claimed size is not believed: the file itself is one byte over.
  auto over = validate_attachment_inputs({input("big.pdf", file("big", kMaxAttachmentBytes + 1), 10)});
  EXPECT_EQ(over.error(), "Attachment 'big.pdf' is larger than the 20 MB Velmora per-file safety limit.");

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
    if (c.expected.empty())
      EXPECT_TRUE(result.has_value()) << result.error();
    else
      EXPECT_EQ(result.error(), c.expected);
  }
}

}  // namespace
}  // namespace velmora::mail
