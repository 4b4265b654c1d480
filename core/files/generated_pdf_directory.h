#pragma once
// The private directory of generated PDF attachments under the system temporary directory.
//
// The temporary directory may be shared with other users (/tmp), who could create the directory
// first, or a link in its place, to read or plant the files. So the directory is made owner-only,
// and an existing one is used only when it is a real directory (not a symbolic link) that belongs
// to the current user; an own directory with a looser mode is tightened to 0700.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/platform/unique_fd.h"

namespace velmora::files {

using platform::UniqueFd;

inline constexpr std::string_view kGeneratedAttachmentDirectoryName = "velmora-generated-attachments";

// TMPDIR when it is set and not empty (made absolute), else /tmp.
std::filesystem::path system_temp_directory();

// system_temp_directory() joined with "velmora-generated-attachments".
std::filesystem::path generated_attachment_directory();

// Opens `directory` after the checks above. With `create`, a missing directory is made with mode
// 0700 and any missing parents. The error is the detail text, such as "No such file or directory"
// or "/tmp/velmora-generated-attachments is a symbolic link".
std::expected<UniqueFd, std::string> open_generated_attachment_directory(const std::filesystem::path& directory,
                                                                         bool create);

}  // namespace velmora::files
