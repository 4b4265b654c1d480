#pragma once
// The re-check of attachment files that every send path makes before it reads one: each path must
// be absolute and name (through any symbolic links) a regular file outside /proc, /sys and /dev,
// within the per-file limit, and all together within the total.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/mail/mail_inputs.h"

namespace velmora::mail {

inline constexpr std::uint64_t kMaxAttachmentBytes = 20'971'520;       // "20 MB"
inline constexpr std::uint64_t kMaxTotalAttachmentBytes = 25'165'824;  // "24 MB"

// Looks at file metadata only (symbolic links followed); the first failure is the error.
std::expected<void, std::string> validate_attachment_inputs(const std::vector<EmailAttachmentInput>& attachments);

}  // namespace velmora::mail
