/*
 * Turns the paths chosen in the native dialog into attachment records. The pick hands its paths to
 * the inspection, which takes them in order, checks each with stat() and keeps a running total of
 * the sizes. The first error ends the walk, and the records built so far are dropped with it.
 */
#include "core/files/attachment_picker.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/files/attachment_content_type.h"
#include "core/files/utf8_text.h"
#include "core/files/uuid_v4.h"

namespace velmora::files {
namespace {

// The result is a view into `path`, so it must not outlive that string. A path without a slash is
// returned whole.
std::string_view last_component(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::expected<std::vector<commands::PickedEmailAttachment>, std::string> inspect_picked_files(
    const std::vector<std::string>& paths) {
  std::vector<commands::PickedEmailAttachment> records;
  std::uint64_t total = 0;
  for (const auto& path : paths) {
    struct stat info {};
    // A path with a NUL byte cannot name a file: stat() would look at a shorter path.
    int error = 0;
    if (path.find('\0') != std::string::npos)
      error = EINVAL;
    else if (::stat(path.c_str(), &info) != 0)
      error = errno;
    if (error != 0)
      return std::unexpected("Could not inspect selected attachment: " + std::string(std::strerror(error)));
    // Skipped before the size is read, so a folder adds nothing to the total. stat() follows
    // links, so a link to a regular file is kept.
    if (!S_ISREG(info.st_mode)) continue;

    const auto file_name = last_component(path);
    const bool name_is_text = is_valid_utf8(file_name);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > kMaxPickedFileBytes)
      return std::unexpected((name_is_text ? std::string(file_name) : std::string("Selected file")) +
                             " is larger than the 20 MB Velmora per-file safety limit.");
    // Clamps instead of wrapping, as a wrapped sum would look small and pass the check below.
    total = size > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                     : total + size;
    // The limit itself is accepted: 20'971'520 + 4'194'304 = 25'165'824 passes, one byte more
    // fails.
    if (total > kMaxPickedTotalBytes)
      return std::unexpected(
          std::string("The selected attachments exceed the 24 MB Velmora total attachment safety limit."));

    auto id = new_uuid_v4();
    if (!id) return std::unexpected(id.error());
    records.push_back(commands::PickedEmailAttachment{
        std::move(*id),
        name_is_text ? std::string(file_name) : std::string("Attachment"),
        to_utf8_lossy(path),
        size,
        content_type_for_file_name(file_name),
    });
  }
  return records;
}

std::expected<std::vector<commands::PickedEmailAttachment>, std::string> pick_email_attachments(FileDialogs& dialogs) {
  auto chosen = dialogs.pick_files("Add email attachments");
  // Cancelling is a success with no records, not an error.
  if (!chosen) return std::vector<commands::PickedEmailAttachment>{};
  return inspect_picked_files(*chosen);
}

}  // namespace velmora::files
