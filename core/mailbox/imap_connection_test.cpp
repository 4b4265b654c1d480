/*
 * Opens an IMAP session with the given settings, logs out, and turns the session's message count
 * into a success record.
 */
#include "core/mailbox/imap_connection_test.h"

#include "core/mailbox/imap_session.h"

namespace velmora::mailbox {

std::expected<velmora::commands::ImapCommandResult, std::string> run_imap_connection_test(
    const ImapConfiguration& configuration, std::string_view password) {
  // The one step that can make the check fail, with its error text passed on unchanged.
  auto session = open_imap_session(configuration, password, ConnectorOrder::before_resolution);
  if (!session) return std::unexpected(session.error());
  (void)session->client().logout();  // its outcome does not change the answer
  velmora::commands::ImapCommandResult result;
  result.success = true;
  result.message = "Mailbox sync connected automatically using the saved account credential.";
  result.mailbox = "INBOX";
  result.message_count = session->exists();
  return result;
}

}  // namespace velmora::mailbox
