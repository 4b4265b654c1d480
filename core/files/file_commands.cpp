/*
 * Connects the file functions to the command table under the names and argument keys the page
 * uses. Each command is a lambda that receives its arguments already converted, calls one function
 * or journal method and passes on its value or its error text. The lambdas hold shared pointers to
 * the dialogs or the journal, so these live at least as long as the commands that use them.
 * Commands without a result answer with null.
 */
#include "core/files/file_commands.h"

#include <cstddef>
#include <string>
#include <utility>

#include "core/files/accepted_sends.h"
#include "core/files/analytics_csv_export.h"
#include "core/files/attachment_picker.h"
#include "core/files/generated_pdf_attachment.h"
#include "core/files/generated_pdf_input.h"

namespace velmora::files {
namespace {

using commands::Arg;

constexpr const char* kNoDialogsText = "The native file dialog is not available.";

// The records of a note, as the page sends them; each is checked when it is written.
struct NotedRecords {
  std::vector<commands::Json> records;
  // Checks just the outer shape: a value that is not an array is refused while the arguments are
  // converted, before the journal is called. The elements are copied as they are, so one bad
  // record does not fail here.
  static std::expected<NotedRecords, std::string> from_json(const commands::Json& value) {
    if (!value.is_array()) return std::unexpected(commands::invalid_type(value, "an array of records"));
    return NotedRecords{value.get<std::vector<commands::Json>>()};
  }
};

}  // namespace

// `dialogs` may be null. The commands are registered all the same, and the two that need a dialog
// then fail when called, while writing and removing generated PDFs still work.
void register_file_commands(commands::CommandTable& table, std::shared_ptr<FileDialogs> dialogs) {
  table.add(
      commands::sync_command("pick_email_attachments",
                             [dialogs]() -> std::expected<std::vector<commands::PickedEmailAttachment>, std::string> {
                               if (!dialogs) return std::unexpected(std::string(kNoDialogsText));
                               return pick_email_attachments(*dialogs);
                             }));

  table.add(commands::sync_command(
      "write_generated_pdf_attachment",
      [](GeneratedPdfAttachmentInput input) { return write_generated_pdf_attachment(input); },
      Arg<GeneratedPdfAttachmentInput>{"input"}));

  table.add(commands::sync_command(
      "remove_generated_pdf_attachment",
      [](std::string path) -> std::expected<std::nullptr_t, std::string> {
        auto removed = remove_generated_pdf_attachment(path);
        // The error is moved into a new result because the types differ: the command's success
        // type is nullptr_t, which becomes JSON null.
        if (!removed) return std::unexpected(std::move(removed.error()));
        return nullptr;
      },
      Arg<std::string>{"path"}));

  table.add(commands::sync_command(
      "save_analytics_csv",
      [dialogs](std::string content,
                std::string suggested_file_name) -> std::expected<std::optional<std::string>, std::string> {
        if (!dialogs) return std::unexpected(std::string(kNoDialogsText));
        // An empty optional is passed through as a success, so the page sees null when nothing was
        // saved and the path otherwise.
        return save_analytics_csv(*dialogs, content, suggested_file_name);
      },
      Arg<std::string>{"content"}, Arg<std::string>{"suggestedFileName"}));
}

// `journal` must not be null: unlike the dialogs, it is used without a check when a command runs.
void register_accepted_send_commands(commands::CommandTable& table, std::shared_ptr<const AcceptedSendsJournal> journal) {
  table.add(commands::sync_command(
      "record_accepted_sends",
      [journal](std::string campaign_id, std::string run, std::uint64_t segment,
                NotedRecords noted) -> std::expected<std::nullptr_t, std::string> {
        auto written = journal->record(campaign_id, run, segment, noted.records);
        if (!written) return std::unexpected(std::move(written.error()));
        return nullptr;
      },
      Arg<std::string>{"campaignId"}, Arg<std::string>{"run"}, Arg<std::uint64_t>{"segment"},
      Arg<NotedRecords>{"records"}));

  table.add(commands::sync_command(
      "read_accepted_sends",
      [journal](std::string campaign_id) -> std::expected<commands::OrderedJson, std::string> {
        auto records = journal->read(campaign_id);
        if (!records) return std::unexpected(std::move(records.error()));
        commands::OrderedJson out = commands::OrderedJson::array();
        // Moves each record out of the local list, keeping the order in which the journal returned
        // them. Without records the answer is an empty array, not null.
        for (auto& record : *records) out.push_back(std::move(record));
        return out;
      },
      Arg<std::string>{"campaignId"}));

  // `run` and `throughSegment` are handed on as optionals, so the journal can tell a missing value
  // from a given one, such as segment 0.
  table.add(commands::sync_command(
      "forget_accepted_sends",
      [journal](std::string campaign_id, std::optional<std::string> run,
                std::optional<std::uint64_t> through_segment) -> std::expected<std::nullptr_t, std::string> {
        auto forgotten = journal->forget(campaign_id, run, through_segment);
        if (!forgotten) return std::unexpected(std::move(forgotten.error()));
        return nullptr;
      },
      Arg<std::string>{"campaignId"}, Arg<std::optional<std::string>>{"run"},
      Arg<std::optional<std::uint64_t>>{"throughSegment"}));
}

}  // namespace velmora::files
