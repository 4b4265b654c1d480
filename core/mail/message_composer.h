#pragma once
// Composition of every message sent over SMTP: headers, a multipart/alternative body with the text
// and optional HTML parts, attachments in multipart/mixed, and the envelope.

#include <expected>
#include <optional>
#include <string>

#include "core/mail/mail_inputs.h"

namespace velmora::mail {

struct ComposedMessage {
  std::string envelope_from;  // the From address
  std::string envelope_to;    // the To address
  std::string wire;           // the whole message, CRLF line ends, 7-bit clean
};

// The configuration of the input is not used. Errors carry the texts the commands answer with.
std::expected<ComposedMessage, std::string> build_test_message(const SmtpTestEmailInput& input);

// Whether `text` is a MIME type "type/subtype" with optional parameters, as a Content-Type value.
bool is_valid_mime_type(std::string_view text);

}  // namespace velmora::mail
