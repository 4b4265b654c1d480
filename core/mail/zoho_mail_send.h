#pragma once
// Sending through the Zoho Mail API of the account's data centre: each attachment is uploaded
// first, one request per file, and the message request refers to the uploaded files.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/json.h"
#include "core/commands/result_records.h"
#include "core/mail/hand_over.h"
#include "core/mail/mail_inputs.h"

namespace velmora::mail {

// The message request's body without attachments: fromAddress, toAddress, subject, content,
// mailFormat and, when not blank, replyTo.
commands::OrderedJson zoho_message_body(const ZohoSendEmailInput& input);

// The entry of an uploaded attachment from the upload answer's `data` member.
commands::OrderedJson zoho_uploaded_attachment(const commands::Json& data, std::string_view own_name);

// The text at /data/messageId, else /data/messageID, of a message answer.
std::optional<std::string> zoho_message_id(const commands::Json& answer);

std::expected<commands::ZohoSendEmailResult, std::string> send_zoho_mail_email(const std::string& account_key,
                                                                               const ZohoSendEmailInput& input,
    const BeforeHandOver& before_hand_over = {});

}  // namespace velmora::mail
