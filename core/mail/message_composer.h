#pragma once
// Composition of every message sent over SMTP: headers, a multipart/alternative body with the text
// and optional HTML parts, attachments in multipart/mixed, and the envelope.

#include <glib.h>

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

// What differs from one composition of the same input to the next: the date, the Message-ID
// (without angle brackets) and the boundaries ("=_" and 24 random characters each; the mixed one is
// used only with attachments).
struct MessageStamp {
  GDateTime* date = nullptr;  // not owned
  std::string message_id;
  std::string alternative_boundary;
  std::string mixed_boundary;
};

// The same message written by both of the composer's writers: GMime's object tree, which takes
// every input, and the direct writer, which takes the common shapes (nullopt for any other).
// For tests: where both write, the bytes must be the same.
struct WrittenBothWays {
  std::expected<ComposedMessage, std::string> gmime;
  std::optional<std::string> direct;
};
WrittenBothWays write_both_ways(const SmtpTestEmailInput& input, const MessageStamp& stamp);

// Whether `text` is a MIME type "type/subtype" with optional parameters, as a Content-Type value.
bool is_valid_mime_type(std::string_view text);

}  // namespace velmora::mail
