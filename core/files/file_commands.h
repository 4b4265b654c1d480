#pragma once
// The file commands of the command table: the attachment picker, the generated PDF attachments
// and the analytics CSV save. All four are synchronous: they run on the main thread, the dialogs
// modally.

#include <memory>

#include "core/commands/dispatcher.h"
#include "core/files/file_dialogs.h"

namespace velmora::files {

// Adds "pick_email_attachments" (no arguments), "write_generated_pdf_attachment" (input),
// "remove_generated_pdf_attachment" (path) and "save_analytics_csv" (content, suggestedFileName).
// The two dialog commands show their dialogs through `dialogs`.
void register_file_commands(commands::CommandTable& table, std::shared_ptr<FileDialogs> dialogs);

}  // namespace velmora::files
