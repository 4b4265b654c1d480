/*
 * Receives a new executable into a locked temporary file and swaps it for the installed one.
 * StagedFile carries the order of steps: create, write the chunks, then move_into_place; if it is
 * dropped before the move, its destructor deletes the file. The flock taken in create is what ties
 * it to remove_abandoned_staged_files, which deletes prefixed files whose lock it can get.
 * check_executable_image compares ELF headers, and running_executable_path finds the path of the
 * current program.
 */
#include "core/app/updater_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace velmora::app {

namespace {

std::string system_error(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor number a second time, by when it may belong to another
  // file.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// write may take fewer bytes than asked: of 10 bytes it may accept 4, after which 6 remain from
// offset 4. On failure errno is left for the caller's message.
bool write_all(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

struct ImageHeader {
  unsigned char elf_class = 0;
  unsigned char byte_order = 0;
  std::uint16_t type = 0;
  std::uint16_t machine = 0;
};

std::expected<ImageHeader, std::string> read_image_header(const std::filesystem::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(system_error("cannot open", errno));
  // Twenty bytes reach just past the ELF fields needed: class at 4, byte order at 5, type at 16
  // and 17, machine at 18 and 19.
  std::array<unsigned char, 20> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < bytes.size() || bytes[0] != 0x7F || bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F')
    return std::unexpected(std::string("not an executable image"));
  ImageHeader header;
  header.elf_class = bytes[4];
  header.byte_order = bytes[5];
  // e_type and e_machine, in the image's own byte order.
  auto half = [&](std::size_t at) -> std::uint16_t {
    // Type 2 is stored as 02 00 in a little-endian image and as 00 02 in a big-endian one; both
    // come out as 2.
    return header.byte_order == 2 ? static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1])
                                  : static_cast<std::uint16_t>(bytes[at + 1] << 8 | bytes[at]);
  };
  header.type = half(16);
  header.machine = half(18);
  return header;
}

}  // namespace

std::expected<StagedFile, std::string> StagedFile::create(const std::filesystem::path& directory) {
  std::string name = (directory / (std::string(kStagedFilePrefix) + "XXXXXX")).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0)
    return std::unexpected("Velmora cannot write its update next to its executable in " + directory.string() + ": " +
                           std::strerror(errno));
  // The kernel drops the lock when the process dies, which is how a leftover file is later
  // recognised.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first because unlink and close may change errno.
    const int error = errno;
    ::unlink(name.c_str());
    ::close(fd);
    return std::unexpected(system_error("Velmora cannot lock its update file", error));
  }
  return StagedFile(fd, name);
}

// The source is left with fd_ at -1, so its destructor does nothing; otherwise it would delete the
// file the new object now holds.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      size_(other.size_),
      placed_(std::exchange(other.placed_, true)) {}

StagedFile::~StagedFile() {
  if (fd_ < 0) return;
  // Unlinked while the lock is still held; once placed, the file lives under the target name and
  // there is nothing to remove.
  if (!placed_) ::unlink(path_.c_str());
  ::close(fd_);
}

std::expected<void, std::string> StagedFile::write(std::string_view chunk) {
  if (!write_all(fd_, chunk.data(), chunk.size()))
    return std::unexpected(system_error("Could not save the downloaded update", errno));
  size_ += chunk.size();
  return {};
}

std::expected<void, std::string> StagedFile::move_into_place(const std::filesystem::path& target) {
  struct stat installed {};
  if (::stat(target.c_str(), &installed) != 0)
    return std::unexpected("The installed Velmora executable cannot be found at " + target.string() + ": " +
                           std::strerror(errno));
  if (!S_ISREG(installed.st_mode))
    return std::unexpected("The installed Velmora executable is not a regular file: " + target.string());
  // Set-user-ID and set-group-ID bits are dropped: 04755 becomes 0755.
  if (::fchmod(fd_, installed.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) != 0)
    return std::unexpected(system_error("Could not set the permissions of the update", errno));
  // Data must reach the disk before the rename, or a crash could leave the target name on an
  // incomplete file.
  if (::fsync(fd_) != 0) return std::unexpected(system_error("Could not save the downloaded update", errno));
  if (::rename(path_.c_str(), target.c_str()) != 0)
    return std::unexpected("Could not replace the Velmora executable at " + target.string() + ": " +
                           std::strerror(errno));
  placed_ = true;
  // The rename itself is made durable by flushing the directory; a failure here loses nothing.
  Fd directory(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
  return {};
}

int remove_abandoned_staged_files(const std::filesystem::path& directory) {
  int removed = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const auto name = entry.path().filename().string();
    if (!name.starts_with(kStagedFilePrefix) || !entry.is_regular_file(error)) continue;
    // is_regular_file follows symbolic links, so O_NOFOLLOW is needed to pass over a link with a
    // matching name.
    Fd fd(::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) continue;
    // A held file is locked by the installation that writes it.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (::unlink(entry.path().c_str()) == 0) ++removed;
  }
  return removed;
}

std::expected<void, std::string> check_executable_image(const std::filesystem::path& candidate,
                                                        const std::filesystem::path& reference) {
  const std::string refused = "The downloaded update is not a Velmora executable for this computer.";
  auto image = read_image_header(candidate);
  if (!image) return std::unexpected(refused);
  auto running = read_image_header(reference);
  if (!running) return std::unexpected("Velmora cannot read its own executable: " + running.error());
  // Position-independent executables carry the shared object type, so both values are accepted.
  constexpr std::uint16_t kExecutable = 2, kSharedObject = 3;
  if (image->elf_class != running->elf_class || image->byte_order != running->byte_order ||
      image->machine != running->machine || (image->type != kExecutable && image->type != kSharedObject))
    return std::unexpected(refused);
  return {};
}

std::filesystem::path running_executable_path() {
  std::error_code error;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
  // Linux appends this once the running file has been unlinked or replaced: "/opt/app/program
  // (deleted)" becomes "/opt/app/program".
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

}  // namespace velmora::app
