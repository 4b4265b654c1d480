#include "core/mail/attachment_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/mail/attachment_check.h"

namespace velmora::mail {
namespace {

namespace fs = std::filesystem;

// A file that grew after the re-check is only noticed while reading: the reader stops at the
// per-file limit instead of taking the whole file into the message.
TEST(AttachmentReader, ReadsWithinThePerFileLimitOnly) {
  char pattern[] = "/tmp/velmora-attachment-reader.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  auto sparse = [&](const std::string& name, std::uint64_t size) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary).put('x');
    fs::resize_file(path, size);
    return path.string();
  };
  struct Case {
    std::string path;
    std::optional<std::string> error;  // none: read whole
  };
  const Case cases[] = {
      {sparse("limit.bin", kMaxAttachmentBytes), std::nullopt},
      {sparse("grown.bin", kMaxAttachmentBytes + 1),
       "Could not read attachment 'file': the file grew past the 20 MB per-file limit after it was checked"},
      {(dir / "missing.bin").string(), "Could not read attachment 'file': No such file or directory"},
      {"/proc/self/mem", "Could not read attachment 'file': Input/output error"},
  };
  for (const auto& c : cases) {
    auto data = read_attachment(EmailAttachmentInput{"1", "file", c.path, 0, "application/octet-stream"});
    if (c.error) {
      ASSERT_FALSE(data.has_value()) << c.path;
      EXPECT_EQ(data.error(), *c.error);
    } else {
      ASSERT_TRUE(data.has_value()) << data.error();
      EXPECT_EQ(data->size(), kMaxAttachmentBytes);
      EXPECT_EQ(data->front(), 'x');
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velmora::mail
