#pragma once
// The three provider sends as asynchronous commands: send_google_oauth_email,
// send_microsoft_graph_email and send_zoho_mail_email (arguments accountKey and input).

#include "core/commands/dispatcher.h"

namespace velmora::mail {

void register_provider_send_commands(commands::CommandTable& table);

}  // namespace velmora::mail
