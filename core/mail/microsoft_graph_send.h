#pragma once
// Sending through Microsoft Graph's sendMail of the signed-in user, attachments inline as Base64.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/json.h"
#include "core/commands/result_records.h"
#include "core/mail/hand_over.h"
#include "core/mail/mail_inputs.h"

namespace velmora::mail {

// The request body {message, saveToSentItems} without attachments; `attachments` are added by the
// send after the re-check and the file reads.
commands::OrderedJson graph_send_mail_body(const MicrosoftSendEmailInput& input);

// A request-id header value made only of visible ASCII characters, spaces and tabs, else none.
std::optional<std::string> graph_request_id(const std::optional<std::string>& header);

std::expected<commands::MicrosoftSendEmailResult, std::string> send_microsoft_graph_email(
    const std::string& account_key, const MicrosoftSendEmailInput& input,
    const BeforeHandOver& before_hand_over = {});

}  // namespace velmora::mail
