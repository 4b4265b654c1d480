/*
 * Reads through a raw descriptor that a guard object closes on each return path, and reports a
 * failed open or read as an error value.
 */
#include "core/platform/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace velmora::platform {

namespace {

struct ScopedFd {
  int fd;
  ~ScopedFd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::expected<std::string, WholeFileError> read_whole_file(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  const ScopedFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return std::unexpected(WholeFileError{WholeFileError::Kind::CannotOpen, std::system_category().message(errno)});
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal can interrupt the read before it delivers bytes; that is retried, not reported as
      // ReadFailed.
      if (errno == EINTR) continue;
      return std::unexpected(WholeFileError{WholeFileError::Kind::ReadFailed, std::system_category().message(errno)});
    }
    if (n == 0) return data;
    data.append(buffer, static_cast<std::size_t>(n));
    // Checked after appending, so a file of exactly max_bytes still passes.
    if (data.size() > max_bytes) return std::unexpected(WholeFileError{WholeFileError::Kind::TooLarge, {}});
  }
}

}  // namespace velmora::platform
