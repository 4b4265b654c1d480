#pragma once
// The one reader of attachment files for every send path (SMTP and the provider sends). The files
// were re-checked just before; one that has grown past the per-file limit since is refused rather
// than read whole into memory and sent.

#include <expected>
#include <string>

#include "core/mail/mail_inputs.h"

namespace velmora::mail {

// The file's bytes, or "Could not read attachment '{name}': {reason}" with the file system's error
// text, or with "the file grew past the 20 MB per-file limit after it was checked".
std::expected<std::string, std::string> read_attachment(const EmailAttachmentInput& attachment);

}  // namespace velmora::mail
