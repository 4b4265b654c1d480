#include "core/mail/gmail_raw_message.h"

#include "core/mail/account_key.h"
#include "core/mail/attachment_check.h"
#include "core/mail/provider_text.h"
#include "core/mail/random_url_safe.h"

namespace velmora::mail {

namespace {

constexpr std::string_view kCrLf = "\r\n";

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string subject_header_value(std::string_view subject) {
  const std::string sanitized = sanitize_mail_header(subject);
  if (is_ascii(sanitized)) return sanitized;
  return "=?UTF-8?B?" + base64_encode(sanitized) + "?=";
}

// Standard Base64 cut into lines of 76 characters joined by CR LF.
std::string base64_lines(std::string_view bytes) {
  const std::string encoded = base64_encode(bytes);
  std::string out;
  out.reserve(encoded.size() + encoded.size() / 76 * 2);
  for (std::size_t i = 0; i < encoded.size(); i += 76) {
    if (i > 0) out += kCrLf;
    out += encoded.substr(i, 76);
  }
  return out;
}

}  // namespace

std::string sanitize_mail_header(std::string_view text) {
  std::string replaced(text);
  for (char& c : replaced)
    if (c == '\r' || c == '\n') c = ' ';
  return std::string(trim_unicode_space(replaced));
}

std::string format_mailbox_header(std::string_view display_name, std::string_view address) {
  std::string name = sanitize_mail_header(display_name);
  const std::string sanitized_address = sanitize_mail_header(address);
  if (name.empty()) return sanitized_address;
  for (char& c : name)
    if (c == '"') c = '\'';
  return "\"" + name + "\" <" + sanitized_address + ">";
}

std::expected<std::string, std::string> gmail_message_bytes(const GmailSendEmailInput& input,
                                                            std::string_view alternative_boundary,
                                                            std::string_view mixed_boundary) {
  const SendEmailFields& fields = input.fields;
  if (auto checked = validate_attachment_inputs(fields.attachments); !checked) return std::unexpected(checked.error());
  const std::string from_email = sanitize_mail_header(fields.from_email);
  const std::string to_email = sanitize_mail_header(fields.to_email);
  if (from_email.find('@') == std::string::npos) return std::unexpected(std::string("A valid sender email is required."));
  if (to_email.find('@') == std::string::npos) return std::unexpected(std::string("A valid recipient email is required."));

  std::string headers = "From: " + format_mailbox_header(fields.from_name, from_email);
  headers += std::string(kCrLf) + "To: " + format_mailbox_header(fields.to_name.value_or(""), to_email);
  headers += std::string(kCrLf) + "Subject: " + subject_header_value(fields.subject);
  headers += std::string(kCrLf) + "MIME-Version: 1.0";
  if (fields.reply_to_email) {
    const std::string reply_to = sanitize_mail_header(*fields.reply_to_email);
    if (!reply_to.empty()) headers += std::string(kCrLf) + "Reply-To: " + reply_to;
  }

  std::string alternative = "--" + std::string(alternative_boundary) +
                            "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
                            fields.plain_text + "\r\n";
  if (fields.html && !is_blank(*fields.html))
    alternative += "--" + std::string(alternative_boundary) +
                   "\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
                   *fields.html + "\r\n";
  alternative += "--" + std::string(alternative_boundary) + "--\r\n";

  std::string body;
  if (fields.attachments.empty()) {
    headers += std::string(kCrLf) + "Content-Type: multipart/alternative; boundary=\"" +
               std::string(alternative_boundary) + "\"";
    body = std::move(alternative);
  } else {
    headers += std::string(kCrLf) + "Content-Type: multipart/mixed; boundary=\"" + std::string(mixed_boundary) + "\"";
    body = "--" + std::string(mixed_boundary) + "\r\nContent-Type: multipart/alternative; boundary=\"" +
           std::string(alternative_boundary) + "\"\r\n\r\n" + alternative;
    for (const auto& attachment : fields.attachments) {
      auto content = read_whole_file(attachment.path);
      if (!content) return std::unexpected("Could not read attachment '" + attachment.name + "': " + content.error());
      // A line break in the type or a double quote in the name would break out of the part's
      // header or of its quoted parameter: the type loses its line breaks, the name's quotes become
      // apostrophes (as in display names).
      std::string name = sanitize_mail_header(attachment.name);
      for (char& c : name)
        if (c == '"') c = '\'';
      const std::string content_type = sanitize_mail_header(attachment.content_type);
      body += "\r\n--" + std::string(mixed_boundary) + "\r\nContent-Type: " + content_type + "; name=\"" +
              name + "\"\r\nContent-Disposition: attachment; filename=\"" + name +
              "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64_lines(*content) + "\r\n";
    }
    body += "--" + std::string(mixed_boundary) + "--\r\n";
  }
  return headers + "\r\n\r\n" + body;
}

std::expected<std::string, std::string> build_gmail_raw_message(const GmailSendEmailInput& input) {
  const std::string alternative_boundary = "velmora-alt-" + random_url_safe(18);
  const std::string mixed_boundary = "velmora-mixed-" + random_url_safe(18);
  auto bytes = gmail_message_bytes(input, alternative_boundary, mixed_boundary);
  if (!bytes) return std::unexpected(bytes.error());
  return base64_url_encode(*bytes);
}

}  // namespace velmora::mail
