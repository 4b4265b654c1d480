#pragma once
// The complete RFC 5322 message the Gmail API sends, written byte for byte by us (no mail library)
// and encoded as URL-safe Base64 without padding for the request's `raw` field. Header values are
// US-ASCII (encoded words for anything else) folded within 78 characters; text parts have CR LF
// line ends and go as 8bit, or quoted-printable when a NUL or a line over 998 bytes needs it.

#include <expected>
#include <string>
#include <string_view>

#include "core/mail/mail_inputs.h"

namespace velmora::mail {

// Every CR and LF becomes a space, then Unicode white space is trimmed at both ends.
std::string sanitize_mail_header(std::string_view text);

// The sanitised address alone when the sanitised name is empty, else the name (double quotes
// turned into apostrophes) as an RFC 5322 quoted string, or as RFC 2047 encoded words when it is
// not printable ASCII or too long for one line, followed by "<address>". Folded so that the
// header named `header_name` keeps its lines within 78 characters.
std::string format_mailbox_header(std::string_view header_name, std::string_view display_name, std::string_view address);

// The message bytes (CR LF line ends) with the given boundaries and the left part of its
// Message-ID; the attachments are re-checked and read here. Addresses pass the address check of
// the SMTP path. Errors: the attachment re-check's texts, "A valid sender email is required.", "A
// valid recipient email is required.", "Invalid reply-to email address: {reason}", "Could not read
// attachment '{}': {}".
std::expected<std::string, std::string> gmail_message_bytes(const GmailSendEmailInput& input,
                                                            std::string_view alternative_boundary,
                                                            std::string_view mixed_boundary,
                                                            std::string_view message_id_left);

// The message with fresh boundaries ("velmora-alt-" and "velmora-mixed-" followed by 24 random
// URL-safe characters) and a fresh Message-ID (24 random URL-safe characters at the sender's
// domain), encoded as URL-safe Base64 without padding.
std::expected<std::string, std::string> build_gmail_raw_message(const GmailSendEmailInput& input);

}  // namespace velmora::mail
