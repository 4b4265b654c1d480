#pragma once
// The complete RFC 5322 message the Gmail API sends, written byte for byte by us (no mail library)
// and encoded as URL-safe Base64 without padding for the request's `raw` field.

#include <expected>
#include <string>
#include <string_view>

#include "core/mail/mail_inputs.h"

namespace velmora::mail {

// Every CR and LF becomes a space, then Unicode white space is trimmed at both ends.
std::string sanitize_mail_header(std::string_view text);

// The sanitised address alone when the sanitised name is empty, else "\"name\" <address>" with
// every double quote of the name turned into an apostrophe. Names are written as they are.
std::string format_mailbox_header(std::string_view display_name, std::string_view address);

// The message bytes (CR LF line ends) with the given boundaries; the attachments are re-checked and
// read here. Errors: the attachment re-check's texts, "A valid sender email is required.", "A valid
// recipient email is required.", "Could not read attachment '{}': {}".
std::expected<std::string, std::string> gmail_message_bytes(const GmailSendEmailInput& input,
                                                            std::string_view alternative_boundary,
                                                            std::string_view mixed_boundary);

// The message with fresh boundaries ("velmora-alt-" and "velmora-mixed-" followed by 24 random
// URL-safe characters), encoded as URL-safe Base64 without padding.
std::expected<std::string, std::string> build_gmail_raw_message(const GmailSendEmailInput& input);

}  // namespace velmora::mail
