#include "core/mail/attachment_reader.h"

#include "core/mail/attachment_check.h"
#include "core/platform/whole_file.h"

namespace velmora::mail {

namespace {

std::expected<std::string, std::string> read_limited(const std::string& path) {
  auto data = platform::read_whole_file(path, kMaxAttachmentBytes);
  if (data) return std::move(*data);
  if (data.error().kind == platform::WholeFileError::Kind::TooLarge)
    return std::unexpected(std::string("the file grew past the 20 MB per-file limit after it was checked"));
  return std::unexpected(data.error().detail);
}

}  // namespace

std::expected<std::string, std::string> read_attachment(const EmailAttachmentInput& attachment) {
  auto data = read_limited(attachment.path);
  if (!data) return std::unexpected("Could not read attachment '" + attachment.name + "': " + data.error());
  return data;
}

}  // namespace velmora::mail
