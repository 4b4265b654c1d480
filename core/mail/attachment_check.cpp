#include "core/mail/attachment_check.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>

namespace velmora::mail {

namespace {

struct FreeDeleter {
  void operator()(char* text) const { std::free(text); }
};

// The kernel's and the devices' pseudo files: some report themselves as regular files.
bool is_pseudo_file(std::string_view resolved) {
  for (std::string_view root : {"/proc", "/sys", "/dev"})
    if (resolved == root || (resolved.starts_with(root) && resolved[root.size()] == '/')) return true;
  return false;
}

}  // namespace

std::expected<void, std::string> validate_attachment_inputs(const std::vector<EmailAttachmentInput>& attachments) {
  std::uint64_t total = 0;
  for (const auto& attachment : attachments) {
    const std::string unavailable = "Attachment '" + attachment.name + "' is no longer available at its saved location.";
    const std::string not_a_file = "Attachment '" + attachment.name + "' is not a readable file.";
    // A path with an embedded NUL cannot name a file; stat() would see a different, shorter path.
    // A relative path is no saved location: it would name a file of the working directory.
    if (attachment.path.find('\0') != std::string::npos || !attachment.path.starts_with('/'))
      return std::unexpected(unavailable);
    // Symbolic links are followed to what they name, which must be a regular file outside the
    // kernel's and the devices' trees.
    std::unique_ptr<char, FreeDeleter> resolved(::realpath(attachment.path.c_str(), nullptr));
    struct stat info {};
    if (!resolved || ::stat(resolved.get(), &info) != 0) return std::unexpected(unavailable);
    if (!S_ISREG(info.st_mode) || is_pseudo_file(resolved.get()))
      return std::unexpected(not_a_file);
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
