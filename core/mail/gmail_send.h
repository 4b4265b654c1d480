#pragma once
// Sending through the Gmail API's message send with the sender's stored Google credential.

#include <expected>
#include <string>

#include "core/commands/result_records.h"
#include "core/mail/hand_over.h"
#include "core/mail/mail_inputs.h"

namespace velmora::mail {

inline constexpr std::string_view kGmailSendEndpoint = "https://gmail.googleapis.com/gmail/v1/users/me/messages/send";

// Checks that the stored credential and fromEmail belong to the sender, gets an access token,
// writes the raw message and posts it. An HTTP 401 drops the account's cached token.
std::expected<commands::GmailSendEmailResult, std::string> send_google_oauth_email(const std::string& account_key,
                                                                                    const GmailSendEmailInput& input,
    const BeforeHandOver& before_hand_over = {});

}  // namespace velmora::mail
