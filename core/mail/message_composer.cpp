#include "core/mail/message_composer.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "core/mail/account_key.h"
#include "core/mail/attachment_check.h"
#include "core/mail/attachment_reader.h"
#include "core/mail/email_address.h"
#include "core/mail/gobject_ptr.h"
#include "core/mail/mime_text.h"
#include "core/mail/random_url_safe.h"

namespace velmora::mail {

namespace {

constexpr std::size_t kBoundaryBytes = 18;  // a multiple of 3: whole Base64 groups
constexpr std::size_t kMaxLineLength = 78;

std::size_t longest_line(std::string_view text) {
  std::size_t longest = 0, current = 0;
  for (char c : text) {
    if (c == '\n') {
      longest = std::max(longest, current);
      current = 0;
    } else if (c != '\r') {
      ++current;
    }
  }
  return std::max(longest, current);
}

void ensure_gmime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

// The current time in the local time zone. GLib's g_time_zone_new_local looks the zone up on disk
// on every call when TZ is unset (a link read and two file checks per message), so the zone is
// kept here: read again when TZ changes, and at least once a minute so that a change of the
// system's zone reaches the Date headers soon.
GDateTime* now_in_local_zone() {
  static std::mutex mutex;
  static GTimeZone* zone = nullptr;
  static std::optional<std::string> zone_tz;
  static std::chrono::steady_clock::time_point read_at;
  constexpr auto kReread = std::chrono::minutes(1);

  const auto now = std::chrono::steady_clock::now();
  GTimeZone* current = nullptr;
  {
    std::lock_guard lock(mutex);
    const char* tz = std::getenv("TZ");
    const bool same_tz = zone_tz ? (tz && *zone_tz == tz) : !tz;
    if (!zone || !same_tz || now - read_at >= kReread) {
      if (zone) g_time_zone_unref(zone);
      zone = g_time_zone_new_local();
      zone_tz = tz ? std::optional<std::string>(tz) : std::nullopt;
      read_at = now;
    }
    current = g_time_zone_ref(zone);
  }
  GDateTime* time = g_date_time_new_now(current);
  g_time_zone_unref(current);
  return time;
}

std::string upper_ascii_copy(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool is_token_char(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  return std::string_view("()<>@,;:\\\"/[]?=").find(static_cast<char>(c)) == std::string_view::npos;
}

// Consumes a token at `i`; false when there is none.
bool take_token(std::string_view text, std::size_t& i) {
  const std::size_t start = i;
  while (i < text.size() && is_token_char(static_cast<unsigned char>(text[i]))) ++i;
  return i > start;
}

void skip_blanks(std::string_view text, std::size_t& i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
}

bool take_quoted(std::string_view text, std::size_t& i) {
  if (i >= text.size() || text[i] != '"') return false;
  for (++i; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      ++i;
      return true;
    }
    if (c == '\\') {
      if (++i >= text.size()) return false;
      if (static_cast<unsigned char>(text[i]) < 0x20) return false;
    } else if (c < 0x20 || c == 0x7f) {
      return false;
    }
  }
  return false;
}

// The transfer encoding GMime's best-encoding filter chooses for `content` under the 7-bit
// constraint: what g_mime_part_get_best_content_encoding answers, with the bytes handed to the
// filter directly instead of through a null stream and a filter stream made for the purpose.
GMimeContentEncoding best_7bit_encoding(std::string_view content) {
  auto filter = adopt(g_mime_filter_best_new(GMIME_FILTER_BEST_ENCODING));
  char* out = nullptr;
  size_t out_length = 0, out_prespace = 0;
  // The filter only counts what passes; it neither changes nor keeps the bytes.
  g_mime_filter_complete(filter.get(), const_cast<char*>(content.data()), content.size(), 0, &out, &out_length,
                         &out_prespace);
  return g_mime_filter_best_encoding(GMIME_FILTER_BEST(filter.get()), GMIME_ENCODING_CONSTRAINT_7BIT);
}

// The bytes of a text part with the given subtype, charset utf-8, in the encoding that keeps it
// 7-bit clean. The bytes are handed over as they are (no recoding).
GObjectPtr<GMimeTextPart> text_part(const char* subtype, std::string_view text) {
  // Every line end (a lone CR too) becomes LF, which the writer turns into CR LF: no bare CR or LF
  // reaches the wire, whatever the content holds.
  const std::string content = normalize_line_ends(text, "\n");
  // The content type is complete (charset included) before it is attached, so that the part's
  // header is written once.
  auto part = adopt(static_cast<GMimeTextPart*>(g_object_new(GMIME_TYPE_TEXT_PART, nullptr)));
  auto content_type = adopt(g_mime_content_type_new("text", subtype));
  g_mime_content_type_set_parameter(content_type.get(), "charset", "utf-8");
  g_mime_object_set_content_type(GMIME_OBJECT(part.get()), content_type.get());
  auto stream = adopt(g_mime_stream_mem_new_with_buffer(content.data(), content.size()));
  auto wrapper = adopt(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(GMIME_PART(part.get()), wrapper.get());
  GMimeContentEncoding encoding = best_7bit_encoding(content);
  // Plain 7-bit text may run to 998 characters a line; keep every line within 78 instead.
  if ((encoding == GMIME_CONTENT_ENCODING_7BIT || encoding == GMIME_CONTENT_ENCODING_DEFAULT) &&
      longest_line(content) > kMaxLineLength)
    encoding = GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
  g_mime_part_set_content_encoding(GMIME_PART(part.get()), encoding);
  return part;
}

GObjectPtr<GMimePart> attachment_part(const EmailAttachmentInput& attachment, const std::string& data) {
  std::string_view type = trim_unicode_space(attachment.content_type);
  GMimeContentType* content_type =
      g_mime_content_type_parse(nullptr, is_valid_mime_type(type) ? std::string(type).c_str() : "application/octet-stream");
  auto part = adopt(g_mime_part_new());
  g_mime_object_set_content_type(GMIME_OBJECT(part.get()), content_type);
  g_object_unref(content_type);
  auto stream = adopt(g_mime_stream_mem_new_with_buffer(data.data(), data.size()));
  auto wrapper = adopt(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part.get(), wrapper.get());
  // Base64 whatever the type: the recipient gets the file's bytes exactly (no line-end conversion).
  g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
  auto disposition = adopt(g_mime_content_disposition_new());
  g_mime_content_disposition_set_disposition(disposition.get(), GMIME_DISPOSITION_ATTACHMENT);
  g_mime_object_set_content_disposition(GMIME_OBJECT(part.get()), disposition.get());
  const std::string file_name = fold_line_breaks(attachment.name);
  g_mime_part_set_filename(part.get(), file_name.c_str());
  return part;
}

GObjectPtr<GMimeMultipart> multipart(const char* subtype, const std::string& boundary) {
  // Not g_mime_multipart_new_with_subtype: it draws a boundary of its own from /dev/urandom (an
  // open, a read and a close per container) that would be replaced at once.
  auto container = adopt(static_cast<GMimeMultipart*>(g_object_new(GMIME_TYPE_MULTIPART, nullptr)));
  auto content_type = adopt(g_mime_content_type_new("multipart", subtype));
  g_mime_content_type_set_parameter(content_type.get(), "boundary", boundary.c_str());
  g_mime_object_set_content_type(GMIME_OBJECT(container.get()), content_type.get());
  return container;
}

}  // namespace

bool is_valid_mime_type(std::string_view text) {
  std::size_t i = 0;
  if (!take_token(text, i) || i >= text.size() || text[i] != '/') return false;
  ++i;
  if (!take_token(text, i)) return false;
  for (;;) {
    skip_blanks(text, i);
    if (i == text.size()) return true;
    if (text[i] != ';') return false;
    ++i;
    skip_blanks(text, i);
    if (i == text.size()) return true;  // a trailing ";" is tolerated
    if (!take_token(text, i)) return false;
    if (i >= text.size() || text[i] != '=') return false;
    ++i;
    if (!(take_token(text, i) || take_quoted(text, i))) return false;
  }
}

namespace {

// What composition takes from the input once it is checked.
struct MessageParts {
  Mailbox from;
  Mailbox to;
  std::optional<EmailAddress> reply_to;
  std::string_view subject;  // trimmed, not empty
  std::string_view plain_text;
  std::optional<std::string_view> html;  // trimmed, not empty
  const std::vector<EmailAttachmentInput>* attachments = nullptr;
  const std::vector<std::string>* contents = nullptr;  // the attachments' bytes
};

std::expected<ComposedMessage, std::string> write_with_gmime(const MessageParts& parts, const MessageStamp& stamp) {
  ensure_gmime();
  // The headers are set in the order they are written (no empty placeholders for a "standard"
  // order: each is an object of its own, made and destroyed for every message).
  auto message = adopt(g_mime_message_new(FALSE));
  g_mime_message_set_date(message.get(), stamp.date);
  const Mailbox& from = parts.from;
  const Mailbox& to = parts.to;
  g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM, from.name ? from.name->c_str() : nullptr,
                             from.address.text().c_str());
  if (parts.reply_to)
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_REPLY_TO, nullptr, parts.reply_to->text().c_str());
  // A line break in the subject would end the header early: it is folded into a space.
  g_mime_message_set_subject(message.get(), fold_line_breaks(parts.subject).c_str(), "utf-8");
  g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_TO, to.name ? to.name->c_str() : nullptr,
                             to.address.text().c_str());
  g_mime_message_set_message_id(message.get(), stamp.message_id.c_str());

  auto alternative = multipart("alternative", stamp.alternative_boundary);
  auto plain = text_part("plain", parts.plain_text);
  g_mime_multipart_add(alternative.get(), GMIME_OBJECT(plain.get()));
  if (parts.html) {
    auto html_part = text_part("html", *parts.html);
    g_mime_multipart_add(alternative.get(), GMIME_OBJECT(html_part.get()));
  }

  const bool with_attachments = !parts.attachments->empty();
  if (with_attachments) {
    auto mixed = multipart("mixed", stamp.mixed_boundary);
    g_mime_multipart_add(mixed.get(), GMIME_OBJECT(alternative.get()));
    for (std::size_t i = 0; i < parts.attachments->size(); ++i) {
      auto part = attachment_part((*parts.attachments)[i], (*parts.contents)[i]);
      g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
    }
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
  } else {
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(alternative.get()));
  }

  GMimeFormatOptions* options = g_mime_format_options_new();
  g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
  g_mime_format_options_set_param_encoding_method(options, GMIME_PARAM_ENCODING_METHOD_RFC2231);
  auto stream = adopt(g_mime_stream_mem_new());
  const ssize_t written = g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), options, stream.get());
  g_mime_format_options_free(options);
  if (written < 0) {
    const std::string detail = "the MIME writer could not serialise the message";
    return std::unexpected(with_attachments ? "Could not build the multipart email with attachments: " + detail
                                            : "Could not build the test email: " + detail);
  }
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
  ComposedMessage composed;
  composed.envelope_from = from.address.text();
  composed.envelope_to = to.address.text();
  composed.wire.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
  return composed;
}

// The direct writer: the common message (no attachments; plain ASCII names, addresses and subject
// whose header lines need no folding; any text parts) written without GMime's object tree, which
// costs a few dozen GObjects per message and serialises concurrent composition on GObject's
// process-wide locks. Every byte is what the GMime writer above writes for the same message; any
// input outside these shapes goes to that writer.

bool is_atext(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// A display name as GMime writes it when it is printable ASCII without anything GMime would
// encode or fold: as it is when it is atoms separated by single spaces, else a quoted string.
std::optional<std::string> simple_display_name(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return std::nullopt;
  if (name.find("=?") != std::string_view::npos) return std::nullopt;
  bool atoms = true;
  char previous = '\0';
  for (char c : name) {
    if (c < 0x20 || c > 0x7e) return std::nullopt;
    if (c == ' ' && previous == ' ') return std::nullopt;
    if (c != ' ' && !is_atext(c)) atoms = false;
    previous = c;
  }
  if (atoms) return std::string(name);
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// An address GMime writes as it is: a dot-atom local part and a domain of letters, digits, dots
// and hyphens that is not an international name in its ASCII form.
bool is_simple_address(const EmailAddress& address) {
  if (address.local.empty() || address.domain.empty()) return false;
  for (char c : address.local)
    if (c != '.' && !is_atext(c)) return false;
  for (char c : address.domain)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
      return false;
  const std::string domain = upper_ascii_copy(address.domain);
  return domain.rfind("XN--", 0) == std::string::npos && domain.find(".XN--") == std::string::npos;
}

// "Name: value" CR LF when it fits on one line of at most 78 characters, else nothing.
bool append_short_header(std::string& out, std::string_view name, std::string_view value) {
  if (name.size() + 2 + value.size() > kMaxLineLength) return false;
  out.append(name).append(": ").append(value).append("\r\n");
  return true;
}

bool append_mailbox_header(std::string& out, std::string_view name, const Mailbox& mailbox) {
  if (!is_simple_address(mailbox.address)) return false;
  if (!mailbox.name) return append_short_header(out, name, mailbox.address.text());
  auto phrase = simple_display_name(*mailbox.name);
  if (!phrase) return false;
  return append_short_header(out, name, *phrase + " <" + mailbox.address.text() + ">");
}

// The date as GMime writes it: "Thu, 17 Dec 2026 15:14:55 +0100".
std::string formatted_date(GDateTime* date) {
  static constexpr const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const GTimeSpan offset = g_date_time_get_utc_offset(date);
  const long minutes = static_cast<long>((offset < 0 ? -offset : offset) / G_TIME_SPAN_MINUTE);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                kDays[g_date_time_get_day_of_week(date) - 1], g_date_time_get_day_of_month(date),
                kMonths[g_date_time_get_month(date) - 1], g_date_time_get_year(date), g_date_time_get_hour(date),
                g_date_time_get_minute(date), g_date_time_get_second(date), offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return text;
}

// A text part's header and body, CR LF line ends, in the transfer encoding GMime's writer chooses:
// unencoded when the text is 7-bit with every line within 78 characters, else quoted-printable or
// Base64 as the best-encoding filter says, encoded with GMime's own encoders.
bool append_text_part(std::string& out, const char* subtype, std::string_view text) {
  const std::string content = normalize_line_ends(text, "\n");
  bool printable_ascii = true;
  for (char c : content)
    if ((c < 0x20 && c != '\t' && c != '\n') || c > 0x7e) {
      printable_ascii = false;
      break;
    }
  // Printable ASCII is 7-bit for the filter; only its line lengths decide.
  if (!printable_ascii) ensure_gmime();
  GMimeContentEncoding encoding = printable_ascii ? GMIME_CONTENT_ENCODING_DEFAULT : best_7bit_encoding(content);
  if ((encoding == GMIME_CONTENT_ENCODING_7BIT || encoding == GMIME_CONTENT_ENCODING_DEFAULT) &&
      longest_line(content) > kMaxLineLength)
    encoding = GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
  std::string encoded;
  const auto* in = reinterpret_cast<const unsigned char*>(content.data());
  int state = 0;
  guint32 save = 0;
  switch (encoding) {
    case GMIME_CONTENT_ENCODING_DEFAULT:
    case GMIME_CONTENT_ENCODING_7BIT:
      break;
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
      encoded.resize(GMIME_QP_ENCODE_LEN(content.size()));
      state = -1;
      encoded.resize(g_mime_encoding_quoted_encode_close(in, content.size(),
                                                         reinterpret_cast<unsigned char*>(encoded.data()), &state,
                                                         &save));
      break;
    case GMIME_CONTENT_ENCODING_BASE64:
      encoded.resize(GMIME_BASE64_ENCODE_LEN(content.size()));
      encoded.resize(g_mime_encoding_base64_encode_close(in, content.size(),
                                                         reinterpret_cast<unsigned char*>(encoded.data()), &state,
                                                         &save));
      break;
    default:
      return false;
  }
  out.append("Content-Type: text/").append(subtype).append("; charset=utf-8\r\n");
  if (encoding != GMIME_CONTENT_ENCODING_DEFAULT)
    out.append("Content-Transfer-Encoding: ").append(g_mime_content_encoding_to_string(encoding)).append("\r\n");
  out.append("\r\n");
  out.append(normalize_line_ends(encoding == GMIME_CONTENT_ENCODING_DEFAULT || encoding == GMIME_CONTENT_ENCODING_7BIT
                                     ? std::string_view(content)
                                     : std::string_view(encoded),
                                 "\r\n"));
  return true;
}

std::optional<ComposedMessage> write_directly(const MessageParts& parts, const MessageStamp& stamp) {
  if (!parts.attachments->empty()) return std::nullopt;
  for (char c : parts.subject)
    if (c < 0x20 || c > 0x7e) return std::nullopt;
  if (parts.subject.find("=?") != std::string_view::npos || parts.subject.find("  ") != std::string_view::npos)
    return std::nullopt;

  std::string out;
  out.reserve(640 + parts.plain_text.size() + (parts.html ? parts.html->size() : 0));
  out.append("Date: ").append(formatted_date(stamp.date)).append("\r\n");
  if (!append_mailbox_header(out, "From", parts.from)) return std::nullopt;
  if (parts.reply_to && !append_mailbox_header(out, "Reply-To", Mailbox{std::nullopt, *parts.reply_to}))
    return std::nullopt;
  if (!append_short_header(out, "Subject", parts.subject)) return std::nullopt;
  if (!append_mailbox_header(out, "To", parts.to)) return std::nullopt;
  if (!append_short_header(out, "Message-Id", "<" + stamp.message_id + ">")) return std::nullopt;
  out.append("MIME-Version: 1.0\r\n");
  const std::string& boundary = stamp.alternative_boundary;
  out.append("Content-Type: multipart/alternative; boundary=\"").append(boundary).append("\"\r\n\r\n");
  out.append("--").append(boundary).append("\r\n");
  if (!append_text_part(out, "plain", parts.plain_text)) return std::nullopt;
  if (parts.html) {
    out.append("\r\n--").append(boundary).append("\r\n");
    if (!append_text_part(out, "html", *parts.html)) return std::nullopt;
  }
  out.append("\r\n--").append(boundary).append("--\r\n");

  ComposedMessage composed;
  composed.envelope_from = parts.from.address.text();
  composed.envelope_to = parts.to.address.text();
  composed.wire = std::move(out);
  return composed;
}

// Checks the input and gathers what composition takes from it; `storage` keeps the attachments'
// bytes.
std::expected<MessageParts, std::string> checked_parts(const SmtpTestEmailInput& input,
                                                       std::vector<std::string>& storage) {
  const SendEmailFields& fields = input.fields;
  MessageParts parts;
  parts.subject = trim_unicode_space(fields.subject);
  if (parts.subject.empty()) return std::unexpected(std::string("The test email subject is required."));
  if (trim_unicode_space(fields.plain_text).empty())
    return std::unexpected(std::string("The test email plain-text content is required."));
  parts.plain_text = fields.plain_text;

  auto from = create_mailbox(fields.from_name, fields.from_email, "sender");
  if (!from) return std::unexpected(from.error());
  parts.from = std::move(*from);
  auto to = create_mailbox(fields.to_name, fields.to_email, "recipient");
  if (!to) return std::unexpected(to.error());
  parts.to = std::move(*to);

  if (fields.reply_to_email && !trim_unicode_space(*fields.reply_to_email).empty()) {
    auto parsed = parse_email_address(trim_unicode_space(*fields.reply_to_email));
    if (!parsed) return std::unexpected("Invalid reply-to email address: " + parsed.error());
    parts.reply_to = std::move(*parsed);
  }

  if (auto checked = validate_attachment_inputs(fields.attachments); !checked) return std::unexpected(checked.error());

  storage.clear();
  storage.reserve(fields.attachments.size());
  for (const auto& attachment : fields.attachments) {
    auto data = read_attachment(attachment);
    if (!data) return std::unexpected(data.error());
    storage.push_back(std::move(*data));
  }
  parts.attachments = &fields.attachments;
  parts.contents = &storage;

  if (fields.html) {
    std::string_view html = trim_unicode_space(*fields.html);
    if (!html.empty()) parts.html = html;
  }
  return parts;
}

}  // namespace

std::expected<ComposedMessage, std::string> build_test_message(const SmtpTestEmailInput& input) {
  std::vector<std::string> contents;
  auto parts = checked_parts(input, contents);
  if (!parts) return std::unexpected(parts.error());

  MessageStamp stamp;
  stamp.date = now_in_local_zone();
  // One draw for the Message-ID and both boundaries: 18 random bytes give 24 characters each, so
  // the three pieces are as independent as three draws, for one system call instead of three.
  const std::string pieces = random_url_safe(3 * kBoundaryBytes);
  constexpr std::size_t kPiece = kBoundaryBytes / 3 * 4;
  stamp.message_id = pieces.substr(0, kPiece) + "@" + parts->from.address.domain;
  stamp.alternative_boundary = "=_" + pieces.substr(kPiece, kPiece);
  if (!input.fields.attachments.empty()) stamp.mixed_boundary = "=_" + pieces.substr(2 * kPiece, kPiece);
  auto direct = write_directly(*parts, stamp);
  auto composed = direct ? std::expected<ComposedMessage, std::string>(std::move(*direct))
                         : write_with_gmime(*parts, stamp);
  g_date_time_unref(stamp.date);
  return composed;
}

WrittenBothWays write_both_ways(const SmtpTestEmailInput& input, const MessageStamp& stamp) {
  WrittenBothWays written;
  std::vector<std::string> contents;
  auto parts = checked_parts(input, contents);
  if (!parts) {
    written.gmime = std::unexpected(parts.error());
    return written;
  }
  written.gmime = write_with_gmime(*parts, stamp);
  if (auto direct = write_directly(*parts, stamp)) written.direct = std::move(direct->wire);
  return written;
}

}  // namespace velmora::mail
