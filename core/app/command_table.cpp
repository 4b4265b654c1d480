#include "core/app/command_table.h"

#include "core/app/release_command.h"
#include "core/files/accepted_sends.h"
#include "core/mail/hand_over.h"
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
  // One journal for a campaign run's notes: the page's notes of accepted sends, and the hand-over
  // lines the sends write just before a message reaches its server.
  auto journal = std::make_shared<const files::AcceptedSendsJournal>(data_dir / "accepted-sends");
  files::register_accepted_send_commands(table, journal);
  const mail::HandOverLog hand_over_log = [journal](const mail::HandOverNote& note) {
    return journal->hand_over(note.campaign_id, note.run, note.record_id, note.recipient_email, note.attempt);
  };
  mail::register_smtp_commands(table, hand_over_log);
  mail::register_provider_send_commands(table, hand_over_log);
  mailbox::register_mailbox_commands(table);
  signin::register_signin_commands(table);
  return table;
}

}  // namespace velmora::app
