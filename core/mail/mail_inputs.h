#pragma once
// The records in which the interface layer hands SMTP settings, messages and attachments to the
// core, decoded from camelCase JSON. Unknown keys are ignored; a missing required key, a repeated
// key or a value of the wrong type fails with the JSON reader's text.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/decode.h"

namespace velmora::mail {

enum class SmtpSecurity { implicit_tls, start_tls, none };

// "implicit-tls", "starttls" or "none": the mode's word in a transport fingerprint.
std::string_view fingerprint_label(SmtpSecurity security);

struct SmtpConfiguration {
  std::string host;
  std::uint16_t port = 0;
  std::string username;
  std::string password;  // used unchanged; never logged
  SmtpSecurity security = SmtpSecurity::start_tls;
  std::optional<std::uint64_t> timeout_seconds;

  // timeoutSeconds clamped to 5..120, or 30 when absent.
  std::chrono::seconds effective_timeout() const;

  static std::expected<SmtpConfiguration, std::string> from_json(const commands::Json& value);
};

struct EmailAttachmentInput {
  std::string id;
  std::string name;
  std::string path;
  std::uint64_t size = 0;  // as the interface layer saw it; the core measures the file itself
  std::string content_type;

  static std::expected<EmailAttachmentInput, std::string> from_json(const commands::Json& value);
};

// The nine fields of a message that every transport sends.
struct SendEmailFields {
  std::string from_name;
  std::string from_email;
  std::optional<std::string> to_name;
  std::string to_email;
  std::optional<std::string> reply_to_email;
  std::string subject;
  std::string plain_text;
  std::optional<std::string> html;
  std::vector<EmailAttachmentInput> attachments;  // empty when the key is absent

  // Reads the nine keys, in order, into `out`.
  static void read(commands::FieldReader& reader, SendEmailFields& out);
};

// The send input of the provider transports: the nine fields alone.
struct SendEmailInput {
  SendEmailFields fields;
  static std::expected<SendEmailInput, std::string> from_json(const commands::Json& value);
};
using GmailSendEmailInput = SendEmailInput;
using MicrosoftSendEmailInput = SendEmailInput;
using ZohoSendEmailInput = SendEmailInput;

// The SMTP send input: the configuration first, then the nine fields.
struct SmtpTestEmailInput {
  SmtpConfiguration configuration;
  SendEmailFields fields;
  static std::expected<SmtpTestEmailInput, std::string> from_json(const commands::Json& value);
};

// A server a password is entered for: the SMTP or IMAP host, port and user name of the form.
struct CredentialEndpointInput {
  std::string host;
  std::uint16_t port = 0;
  std::string username;
  static std::expected<CredentialEndpointInput, std::string> from_json(const commands::Json& value);
};

struct SaveSmtpCredentialInput {
  std::string account_key;
  std::string password;
  // The servers the password was entered for; the stored password is only used with them.
  std::optional<CredentialEndpointInput> smtp;
  std::optional<CredentialEndpointInput> imap;
  static std::expected<SaveSmtpCredentialInput, std::string> from_json(const commands::Json& value);
};

struct CredentialKeyInput {
  std::string account_key;
  static std::expected<CredentialKeyInput, std::string> from_json(const commands::Json& value);
};

}  // namespace velmora::mail

namespace velmora::commands {

template <>
struct Decoder<mail::SmtpSecurity> {
  static std::expected<mail::SmtpSecurity, std::string> decode(const Json& value);
};

}  // namespace velmora::commands
