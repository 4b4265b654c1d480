#include "core/app/command_table.h"

#include "core/app/release_command.h"
#include "core/files/file_commands.h"
#include "core/mail/provider_send_commands.h"
#include "core/mail/smtp_commands.h"
#include "core/mailbox/mailbox_commands.h"
#include "core/signin/signin_commands.h"

namespace velmora::app {

commands::CommandTable production_command_table(std::shared_ptr<files::FileDialogs> dialogs,
                                                const std::filesystem::path& data_dir) {
  commands::CommandTable table;
  register_release_command(table);
  files::register_file_commands(table, std::move(dialogs));
  files::register_accepted_send_commands(table, data_dir / "accepted-sends");
  mail::register_smtp_commands(table);
  mail::register_provider_send_commands(table);
  mailbox::register_mailbox_commands(table);
  signin::register_signin_commands(table);
  return table;
}

}  // namespace velmora::app
