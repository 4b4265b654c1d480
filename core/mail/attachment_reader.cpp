#include "core/mail/attachment_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/mail/attachment_check.h"

namespace velmora::mail {

namespace {

struct ScopedFd {
  int fd;
  ~ScopedFd() {
    if (fd >= 0) ::close(fd);
  }
};

std::expected<std::string, std::string> read_limited(const std::string& path) {
  const ScopedFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return std::unexpected(std::system_category().message(errno));
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::system_category().message(errno));
    }
    if (n == 0) return data;
    data.append(buffer, static_cast<std::size_t>(n));
    if (data.size() > kMaxAttachmentBytes)
      return std::unexpected(std::string("the file grew past the 20 MB per-file limit after it was checked"));
  }
}

}  // namespace

std::expected<std::string, std::string> read_attachment(const EmailAttachmentInput& attachment) {
  auto data = read_limited(attachment.path);
  if (!data) return std::unexpected("Could not read attachment '" + attachment.name + "': " + data.error());
  return data;
}

}  // namespace velmora::mail
