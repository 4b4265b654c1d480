#include "core/mail/gmail_raw_message.h"

#include "core/mail/account_key.h"
#include "core/mail/attachment_check.h"
#include "core/mail/attachment_reader.h"
#include "core/mail/email_address.h"
#include "core/mail/message_composer.h"
#include "core/mail/mime_text.h"
#include "core/mail/provider_text.h"
#include "core/platform/base64.h"
#include "core/mail/random_url_safe.h"

namespace velmora::mail {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// A header value of our own: sanitised, and every other control character a space, so that no
// byte a header cannot carry reaches it.
std::string header_safe(std::string_view text) {
  std::string out = sanitize_mail_header(text);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) c = ' ';
  }
  return out;
}

// Apostrophes for double quotes, as in display names.
std::string without_double_quotes(std::string text) {
  for (char& c : text)
    if (c == '"') c = '\'';
  return text;
}

// The address checked as the SMTP path checks it, in its normalised form.
std::expected<std::string, std::string> checked_address(std::string_view text, std::string_view error) {
  auto parsed = parse_email_address(trim_unicode_space(sanitize_mail_header(text)));
  if (!parsed) return std::unexpected(std::string(error));
  return parsed->text();
}

// A text part: line ends made CR LF; 8bit when the text allows it, else quoted-printable.
std::string text_part(std::string_view boundary, std::string_view subtype, std::string_view content) {
  const std::string text = crlf_line_ends(content);
  const bool eight_bit = fits_8bit(text);
  return "--" + std::string(boundary) + "\r\nContent-Type: text/" + std::string(subtype) +
         "; charset=UTF-8\r\nContent-Transfer-Encoding: " + (eight_bit ? "8bit" : "quoted-printable") + "\r\n\r\n" +
         (eight_bit ? text : quoted_printable(text)) + "\r\n";
}

// Standard Base64 cut into lines of 76 characters joined by CR LF.
std::string base64_lines(std::string_view bytes) {
  const std::string encoded = platform::base64_encode(bytes);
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

std::string format_mailbox_header(std::string_view header_name, std::string_view display_name, std::string_view address) {
  const std::string name = without_double_quotes(header_safe(display_name));
  const std::string sanitized_address = sanitize_mail_header(address);
  if (name.empty()) return sanitized_address;
  return mailbox_value(display_name_phrase(name, header_name.size()), sanitized_address, header_name.size());
}

std::expected<std::string, std::string> gmail_message_bytes(const GmailSendEmailInput& input,
                                                            std::string_view alternative_boundary,
                                                            std::string_view mixed_boundary,
                                                            std::string_view message_id_left) {
  const SendEmailFields& fields = input.fields;
  if (auto checked = validate_attachment_inputs(fields.attachments); !checked) return std::unexpected(checked.error());
  auto from_email = checked_address(fields.from_email, "A valid sender email is required.");
  if (!from_email) return std::unexpected(from_email.error());
  auto to_email = checked_address(fields.to_email, "A valid recipient email is required.");
  if (!to_email) return std::unexpected(to_email.error());
  std::optional<std::string> reply_to;
  if (fields.reply_to_email && !sanitize_mail_header(*fields.reply_to_email).empty()) {
    auto parsed = parse_email_address(sanitize_mail_header(*fields.reply_to_email));
    if (!parsed) return std::unexpected("Invalid reply-to email address: " + parsed.error());
    reply_to = parsed->text();
  }
  const std::string domain = from_email->substr(from_email->rfind('@') + 1);

  std::string headers = "From: " + format_mailbox_header("From", fields.from_name, *from_email);
  headers += std::string(kCrLf) + "To: " + format_mailbox_header("To", fields.to_name.value_or(""), *to_email);
  headers += std::string(kCrLf) + "Subject: " + header_text(header_safe(fields.subject), 7);
  headers += std::string(kCrLf) + "MIME-Version: 1.0";
  headers += std::string(kCrLf) + "Message-ID: <" + std::string(message_id_left) + "@" + domain + ">";
  if (reply_to) headers += std::string(kCrLf) + "Reply-To: " + *reply_to;

  std::string alternative = text_part(alternative_boundary, "plain", fields.plain_text);
  if (fields.html && !is_blank(*fields.html)) alternative += text_part(alternative_boundary, "html", *fields.html);
  alternative += "--" + std::string(alternative_boundary) + "--\r\n";

  std::string body;
  if (fields.attachments.empty()) {
    headers += std::string(kCrLf) + "Content-Type: multipart/alternative;\r\n boundary=\"" +
               std::string(alternative_boundary) + "\"";
    body = std::move(alternative);
  } else {
    headers += std::string(kCrLf) + "Content-Type: multipart/mixed;\r\n boundary=\"" + std::string(mixed_boundary) + "\"";
    body = "--" + std::string(mixed_boundary) + "\r\nContent-Type: multipart/alternative; boundary=\"" +
           std::string(alternative_boundary) + "\"\r\n\r\n" + alternative;
    for (const auto& attachment : fields.attachments) {
      auto content = read_attachment(attachment);
      if (!content) return std::unexpected(content.error());
      // The type must parse as a MIME type, as on the SMTP path; the name travels as a quoted
      // string, or in RFC 2231 form when it is not short printable ASCII.
      const std::string type(trim_unicode_space(attachment.content_type));
      const std::string content_type = is_valid_mime_type(type) ? type : "application/octet-stream";
      const std::string name = without_double_quotes(header_safe(attachment.name));
      body += "\r\n--" + std::string(mixed_boundary) + "\r\nContent-Type: " + content_type +
              mime_parameter("name", name) + "\r\nContent-Disposition: attachment" + mime_parameter("filename", name) +
              "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64_lines(*content) + "\r\n";
    }
    body += "--" + std::string(mixed_boundary) + "--\r\n";
  }
  return headers + "\r\n\r\n" + body;
}

std::expected<std::string, std::string> build_gmail_raw_message(const GmailSendEmailInput& input) {
  const std::string alternative_boundary = "velmora-alt-" + random_url_safe(18);
  const std::string mixed_boundary = "velmora-mixed-" + random_url_safe(18);
  auto bytes = gmail_message_bytes(input, alternative_boundary, mixed_boundary, random_url_safe(18));
  if (!bytes) return std::unexpected(bytes.error());
  return platform::base64_url_encode(*bytes);
}

}  // namespace velmora::mail
