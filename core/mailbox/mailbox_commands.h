#pragma once
// The mailbox commands of the command table: the saved IMAP connection test and the two scans,
// each run as a blocking task with the sender's stored SMTP password.

#include "core/commands/dispatcher.h"

namespace velmora::mailbox {

void register_mailbox_commands(velmora::commands::CommandTable& table);

}  // namespace velmora::mailbox
