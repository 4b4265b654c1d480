/*
 * Works out where the attachment directory lives and opens it as a descriptor that callers can use
 * in place of the path. The opening function optionally creates the directory, examines the path
 * without following a link, opens it, and confirms that both steps saw the same object. Owner and
 * mode are then handled on the descriptor, so a later change of the path does not affect them.
 */
#include "core/files/generated_pdf_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/files/utf8_text.h"

namespace velmora::files {
namespace {

std::string errno_text(int error) { return std::strerror(error); }

std::string shown(const std::filesystem::path& path) { return to_utf8_lossy(path.native()); }

}  // namespace

std::filesystem::path system_temp_directory() {
  const char* value = std::getenv("TMPDIR");
  if (value == nullptr || *value == '\0') return "/tmp";
  std::error_code error;
  auto absolute = std::filesystem::absolute(value, error);
  // If the current directory cannot be determined, the value is used as it was given.
  return error ? std::filesystem::path(value) : absolute;
}

std::filesystem::path generated_attachment_directory() {
  return system_temp_directory() / kGeneratedAttachmentDirectoryName;
}

std::expected<UniqueFd, std::string> open_generated_attachment_directory(const std::filesystem::path& directory,
                                                                         bool create) {
  if (create) {
    std::error_code error;
    if (directory.has_parent_path()) std::filesystem::create_directories(directory.parent_path(), error);
    if (error) return std::unexpected(error.message());
    // EEXIST is no failure here: whatever already has this name is judged by the checks below.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text(errno));
  }

  struct stat link_info {};
  if (::lstat(directory.c_str(), &link_info) != 0) return std::unexpected(errno_text(errno));
  if (S_ISLNK(link_info.st_mode)) return std::unexpected(shown(directory) + " is a symbolic link");
  if (!S_ISDIR(link_info.st_mode)) return std::unexpected(shown(directory) + " is not a directory");

  UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::unexpected(errno_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(errno_text(errno));
  // Device and inode together identify a file, so a difference means the path was exchanged
  // between lstat() and open().
  if (info.st_dev != link_info.st_dev || info.st_ino != link_info.st_ino)
    return std::unexpected(shown(directory) + " was replaced while it was being opened");
  if (info.st_uid != ::geteuid()) return std::unexpected(shown(directory) + " belongs to another user");
  // The mask covers the set-id and sticky bits too, so 01700 is also reset to 0700.
  if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) return std::unexpected(errno_text(errno));
  return fd;
}

}  // namespace velmora::files
