#include "core/mail/attachment_check.h"

#include <sys/stat.h>

#include <limits>

namespace velmora::mail {

std::expected<void, std::string> validate_attachment_inputs(const std::vector<EmailAttachmentInput>& attachments) {
  std::uint64_t total = 0;
  for (const auto& attachment : attachments) {
    struct stat info {};
    // A path with an embedded NUL cannot name a file; stat() would see a different, shorter path.
    if (attachment.path.find('\0') != std::string::npos || ::stat(attachment.path.c_str(), &info) != 0)
      return std::unexpected("Attachment '" + attachment.name + "' is no longer available at its saved location.");
    if (!S_ISREG(info.st_mode)) return std::unexpected("Attachment '" + attachment.name + "' is not a readable file.");
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > kMaxAttachmentBytes)
      return std::unexpected("Attachment '" + attachment.name +
                             "' is larger than the 20 MB Velmora per-file safety limit.");
    total = (size > std::numeric_limits<std::uint64_t>::max() - total) ? std::numeric_limits<std::uint64_t>::max()
                                                                        : total + size;
  }
  if (total > kMaxTotalAttachmentBytes)
    return std::unexpected(std::string("The selected attachments exceed the 24 MB Velmora total attachment safety limit."));
  return {};
}

}  // namespace velmora::mail
