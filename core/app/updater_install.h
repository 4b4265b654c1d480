#pragma once
// Installing an update on this build: the package is the application's new executable (a release
// build carries its interface layer inside). It is received into a private file next to the
// installed executable, checked, given the installed file's permissions and moved over it with
// one rename, so the installed executable is at every moment either the old file or the new one.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::app {

// A file being received next to the executable it may replace: created mode 0600 under a name of
// its own (".velmora-update-" and six random characters), locked while it is held, and removed
// again unless it was moved into place.
class StagedFile {
 public:
  static std::expected<StagedFile, std::string> create(const std::filesystem::path& directory);
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  ~StagedFile();

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t size() const { return size_; }
  std::expected<void, std::string> write(std::string_view chunk);

  // Gives the file the target's permission bits, flushes it to disk and renames it over target.
  std::expected<void, std::string> move_into_place(const std::filesystem::path& target);

 private:
  StagedFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
  std::uint64_t size_ = 0;
  bool placed_ = false;
};

constexpr std::string_view kStagedFilePrefix = ".velmora-update-";

// Removes staged files in directory that no running installation holds (left by one that was
// interrupted). Returns how many were removed.
int remove_abandoned_staged_files(const std::filesystem::path& directory);

// The candidate must be an executable image (ELF) of the same class, byte order and machine as the
// reference, normally the running program.
std::expected<void, std::string> check_executable_image(const std::filesystem::path& candidate,
                                                        const std::filesystem::path& reference);

// The path of the running executable; after the file was replaced, the path of its replacement.
std::filesystem::path running_executable_path();

}  // namespace velmora::app
