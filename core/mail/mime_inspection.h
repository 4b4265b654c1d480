#pragma once
// Test support: a summary of a MIME message as Python's e-mail parser reads it
// (core/mail/testdata/mime_summary.py), so that tests check the message with a reader other than
// the one that wrote it.

#include <filesystem>
#include <string>

#include "core/commands/json.h"

namespace velmora::mail::testing {

// The summary of the message stored at `path`; a JSON null when the parser could not run.
commands::Json summarize_mime_file(const std::filesystem::path& path);

// The same for message bytes held in memory.
commands::Json summarize_mime(const std::string& wire);

}  // namespace velmora::mail::testing
