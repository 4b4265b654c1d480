#pragma once
// The account form's mailbox check: open a session, log out, report INBOX's message count.

#include <expected>
#include <string>
#include <string_view>

#include "core/commands/result_records.h"
#include "core/mailbox/imap_configuration.h"

namespace velmora::mailbox {

// Success with the message count, or the failing step's text (never success false).
std::expected<velmora::commands::ImapCommandResult, std::string> run_imap_connection_test(
    const ImapConfiguration& configuration, std::string_view password);

}  // namespace velmora::mailbox
