#pragma once
// The file commands of the command table: the attachment picker, the generated PDF attachments
// and the analytics CSV save, and the notes of accepted campaign sends. All are synchronous: they
// run on the main thread, the dialogs modally (a note is written before the page's next command
// is read).

#include <filesystem>
#include <memory>

#include "core/commands/dispatcher.h"
#include "core/files/accepted_sends.h"
#include "core/files/file_dialogs.h"

namespace velmora::files {

// Adds "pick_email_attachments" (no arguments), "write_generated_pdf_attachment" (input),
// "remove_generated_pdf_attachment" (path) and "save_analytics_csv" (content, suggestedFileName).
// The two dialog commands show their dialogs through `dialogs`.
void register_file_commands(commands::CommandTable& table, std::shared_ptr<FileDialogs> dialogs);

// Adds the notes of accepted campaign sends (accepted_sends.h), kept by `journal`:
// "record_accepted_sends" (campaignId, run, segment, records), "read_accepted_sends" (campaignId)
// and "forget_accepted_sends" (campaignId, optional run, optional throughSegment).
void register_accepted_send_commands(commands::CommandTable& table, std::shared_ptr<const AcceptedSendsJournal> journal);

}  // namespace velmora::files
