#pragma once
// The three provider sends as asynchronous commands: send_google_oauth_email,
// send_microsoft_graph_email and send_zoho_mail_email (arguments accountKey and input, and for a
// campaign's send the record it belongs to, handOver).

#include "core/commands/dispatcher.h"
#include "core/mail/hand_over.h"

namespace velmora::mail {

// A send that names a campaign record is noted through `hand_over_log` before its request goes out.
void register_provider_send_commands(commands::CommandTable& table, HandOverLog hand_over_log = {});

}  // namespace velmora::mail
