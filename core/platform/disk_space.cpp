/*
 * Turns one statvfs call into byte counts, or into the text of errno when the call fails.
 */
#include "core/platform/disk_space.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

namespace velmora::platform {

std::expected<DiskSpace, std::string> disk_space(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return std::unexpected(std::string(std::strerror(errno)));
  // The block counts are in units of f_frsize; f_bsize stands in when that is zero.
  const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  return DiskSpace{static_cast<std::uint64_t>(info.f_bavail) * unit, static_cast<std::uint64_t>(info.f_blocks) * unit};
}

}  // namespace velmora::platform
