/*
 * Decodes the JSON records for mail commands into plain structs. Each from_json follows one
 * pattern: a FieldReader is set up with the record's name, the keys are read into a local value,
 * and finish returns either that value or an error. Only presence and type are asked for here;
 * ranges and addresses are left to the code that uses the values.
 */
#include "core/mail/mail_inputs.h"

#include <algorithm>
#include <utility>

namespace velmora::commands {

// These are the spellings of the JSON interface. They differ from the words of fingerprint_label,
// for example "implicitTls" here and "implicit-tls" there, so the two lists cannot be swapped.
std::expected<mail::SmtpSecurity, std::string> Decoder<mail::SmtpSecurity>::decode(const Json& value) {
  return decode_variant<mail::SmtpSecurity>(value, {{"implicitTls", mail::SmtpSecurity::implicit_tls},
                                                    {"startTls", mail::SmtpSecurity::start_tls},
                                                    {"none", mail::SmtpSecurity::none}});
}

}  // namespace velmora::commands

namespace velmora::mail {

using commands::FieldReader;
using commands::Json;

std::string_view fingerprint_label(SmtpSecurity security) {
  switch (security) {
    case SmtpSecurity::implicit_tls:
      return "implicit-tls";
    case SmtpSecurity::start_tls:
      return "starttls";
    case SmtpSecurity::none:
      return "none";
  }
  // Reached only if the value is none of the enumerators, for example after a cast from a number;
  // without it the function would end without a result.
  return "none";
}

// The stored value stays as it was received and is limited on each call: 0 gives 5 seconds, 300
// gives 120, and an absent value gives 30.
std::chrono::seconds SmtpConfiguration::effective_timeout() const {
  if (!timeout_seconds) return std::chrono::seconds(30);
  return std::chrono::seconds(std::clamp<std::uint64_t>(*timeout_seconds, 5, 120));
}

std::expected<SmtpConfiguration, std::string> SmtpConfiguration::from_json(const Json& value) {
  SmtpConfiguration out;
  FieldReader reader(value, "SmtpConfiguration");
  reader.required("host", out.host)
      .required("port", out.port)
      .required("username", out.username)
      .required("password", out.password)
      .required("security", out.security)
      .optional("timeoutSeconds", out.timeout_seconds);
  return reader.finish(std::move(out));
}

std::expected<EmailAttachmentInput, std::string> EmailAttachmentInput::from_json(const Json& value) {
  EmailAttachmentInput out;
  FieldReader reader(value, "EmailAttachmentInput");
  reader.required("id", out.id)
      .required("name", out.name)
      .required("path", out.path)
      .required("size", out.size)
      .required("contentType", out.content_type);
  return reader.finish(std::move(out));
}

// Reads from a reader the caller has already opened, so the message keys lie at the same level of
// the object as the caller's own, such as "configuration". Errors surface only when the caller
// runs finish.
void SendEmailFields::read(FieldReader& reader, SendEmailFields& out) {
  // The target is a plain vector, so the optional key goes through this local first.
  std::optional<std::vector<EmailAttachmentInput>> attachments;
  reader.required("fromName", out.from_name)
      .required("fromEmail", out.from_email)
      .optional("toName", out.to_name)
      .required("toEmail", out.to_email)
      .optional("replyToEmail", out.reply_to_email)
      .required("subject", out.subject)
      .required("plainText", out.plain_text)
      .optional("html", out.html)
      .optional("attachments", attachments);
  // Assigns in both cases, so an absent key also clears attachments that `out` already held.
  out.attachments = attachments ? std::move(*attachments) : std::vector<EmailAttachmentInput>{};
}

std::expected<SendEmailInput, std::string> SendEmailInput::from_json(const Json& value) {
  SendEmailInput out;
  FieldReader reader(value, "SendEmailInput");
  SendEmailFields::read(reader, out.fields);
  return reader.finish(std::move(out));
}

std::expected<SmtpTestEmailInput, std::string> SmtpTestEmailInput::from_json(const Json& value) {
  SmtpTestEmailInput out;
  FieldReader reader(value, "SmtpTestEmailInput");
  // The configuration is a nested object under its own key, unlike the message fields beside it.
  reader.required("configuration", out.configuration);
  SendEmailFields::read(reader, out.fields);
  return reader.finish(std::move(out));
}

// Both servers are optional and independent of each other; one that is absent stays an empty
// optional, which differs from an endpoint with empty fields.
std::expected<SaveSmtpCredentialInput, std::string> SaveSmtpCredentialInput::from_json(const Json& value) {
  SaveSmtpCredentialInput out;
  FieldReader reader(value, "SaveSmtpCredentialInput");
  reader.required("accountKey", out.account_key)
      .required("password", out.password)
      .optional("smtp", out.smtp)
      .optional("imap", out.imap);
  return reader.finish(std::move(out));
}

std::expected<CredentialEndpointInput, std::string> CredentialEndpointInput::from_json(const Json& value) {
  CredentialEndpointInput out;
  FieldReader reader(value, "CredentialEndpointInput");
  reader.required("host", out.host).required("port", out.port).required("username", out.username);
  return reader.finish(std::move(out));
}

std::expected<CredentialKeyInput, std::string> CredentialKeyInput::from_json(const Json& value) {
  CredentialKeyInput out;
  FieldReader reader(value, "CredentialKeyInput");
  reader.required("accountKey", out.account_key);
  return reader.finish(std::move(out));
}

}  // namespace velmora::mail
