#pragma once
// The attachment picker: the user chooses files in the native dialog and gets one attachment
// record per regular file, within the per-file and total limits, or nothing at all.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/commands/result_records.h"
#include "core/files/file_dialogs.h"

namespace velmora::files {

inline constexpr std::uint64_t kMaxPickedFileBytes = 20'971'520;   // "20 MB"
inline constexpr std::uint64_t kMaxPickedTotalBytes = 25'165'824;  // "24 MB"

// Opens the dialog "Add email attachments". Cancelling gives an empty list; folders and other
// files that are not regular are skipped; any failure discards the whole pick.
std::expected<std::vector<commands::PickedEmailAttachment>, std::string> pick_email_attachments(FileDialogs& dialogs);

// Builds the records of the chosen paths, in order (the dialog-free part of the pick).
std::expected<std::vector<commands::PickedEmailAttachment>, std::string> inspect_picked_files(
    const std::vector<std::string>& paths);

}  // namespace velmora::files
