#pragma once
// How much room the file system holding a folder has left: the page asks when the web view
// refuses to store its data, to tell a full disk from other failures and say where it is.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace velmora::platform {

struct DiskSpace {
  std::uint64_t available_bytes;  // what an unprivileged process may still write
  std::uint64_t total_bytes;
};

// The space of the file system that holds `folder`, or the system's error text.
std::expected<DiskSpace, std::string> disk_space(const std::filesystem::path& folder);

}  // namespace velmora::platform
