#include "core/files/file_commands.h"

#include <cstddef>
#include <string>
#include <utility>

#include "core/files/analytics_csv_export.h"
#include "core/files/attachment_picker.h"
#include "core/files/generated_pdf_attachment.h"
#include "core/files/generated_pdf_input.h"

namespace velmora::files {
namespace {

using commands::Arg;

constexpr const char* kNoDialogsText = "The native file dialog is not available.";

}  // namespace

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
        if (!removed) return std::unexpected(std::move(removed.error()));
        return nullptr;
      },
      Arg<std::string>{"path"}));

  table.add(commands::sync_command(
      "save_analytics_csv",
      [dialogs](std::string content,
                std::string suggested_file_name) -> std::expected<std::optional<std::string>, std::string> {
        if (!dialogs) return std::unexpected(std::string(kNoDialogsText));
        return save_analytics_csv(*dialogs, content, suggested_file_name);
      },
      Arg<std::string>{"content"}, Arg<std::string>{"suggestedFileName"}));
}

}  // namespace velmora::files
