#include "core/mailbox/mail_text.h"

#include <gmime/gmime.h>

#include <cctype>

#include "core/mailbox/blockquotes.h"
#include "core/mailbox/gobject_ref.h"
#include "core/mailbox/unicode_text.h"

namespace velmora::mailbox {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The stream's bytes in place: valid while the stream lives.
std::string_view bytes_of(GMimeStream* stream) {
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
  if (!array || array->len == 0) return {};
  return std::string_view(reinterpret_cast<const char*>(array->data), array->len);
}

// Bytes with no declared character set (or US-ASCII): UTF-8 when they are valid UTF-8, otherwise
// windows-1252, the usual reading of undeclared 8-bit mail.
std::string undeclared_to_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return decode_windows_1252(bytes);
}

std::string to_utf8(std::string_view bytes, const char* charset) {
  if (!charset || !*charset || equals_ignoring_case(charset, "us-ascii") || equals_ignoring_case(charset, "ascii"))
    return undeclared_to_utf8(bytes);
  if (equals_ignoring_case(charset, "utf-8") || equals_ignoring_case(charset, "utf8")) return make_valid_utf8(bytes);
  iconv_t converter = g_mime_iconv_open("UTF-8", charset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return make_valid_utf8(bytes);
  char* converted = g_mime_iconv_strndup(converter, bytes.data(), bytes.size());
  g_mime_iconv_close(converter);
  if (!converted) return make_valid_utf8(bytes);
  std::string out = make_valid_utf8(converted);
  g_free(converted);
  return out;
}

std::string leaf_text(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (!content) return {};
  GObjectRef<GMimeStream> stream(g_mime_stream_mem_new());
  if (g_mime_data_wrapper_write_to_stream(content, stream.get()) < 0) return {};
  const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
  return to_utf8(bytes_of(stream.get()), charset);
}

std::string embedded_message_text(GMimeMessagePart* part) {
  GMimeMessage* message = g_mime_message_part_get_message(part);
  if (!message) return {};
  GObjectRef<GMimeStream> stream(g_mime_stream_mem_new());
  if (g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, stream.get()) < 0) return {};
  return undeclared_to_utf8(bytes_of(stream.get()));
}

bool is_html(GMimeObject* object) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  return type && g_mime_content_type_is_type(type, "text", "html");
}

// A leaf's text: its decoded body, or the whole text of an embedded message.
std::string part_text(GMimeObject* object) {
  if (GMIME_IS_MESSAGE_PART(object)) return embedded_message_text(GMIME_MESSAGE_PART(object));
  if (GMIME_IS_PART(object)) return leaf_text(GMIME_PART(object));
  return {};
}

void collect(GMimeObject* object, bool unquoted, std::string& out) {
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
      if (i > 0) out.push_back('\n');
      collect(g_mime_multipart_get_part(multipart, i), unquoted, out);
    }
    return;
  }
  std::string text = part_text(object);
  if (unquoted) text = is_html(object) ? drop_blockquotes(text) : drop_quoted_lines(text);
  if (out.empty())
    out = std::move(text);
  else
    out += text;
}

void collect_both(GMimeObject* object, MailTexts& out) {
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
      if (i > 0) {
        out.whole.push_back('\n');
        out.unquoted.push_back('\n');
      }
      collect_both(g_mime_multipart_get_part(multipart, i), out);
    }
    return;
  }
  std::string text = part_text(object);
  out.unquoted += is_html(object) ? drop_blockquotes(text) : drop_quoted_lines(text);
  if (out.whole.empty())
    out.whole = std::move(text);
  else
    out.whole += text;
}

bool is_delivery_status(GMimeObject* object) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  return type && (g_mime_content_type_is_type(type, "message", "delivery-status") ||
                  g_mime_content_type_is_type(type, "message", "global-delivery-status"));
}

void collect_reports(GMimeObject* object, std::vector<std::string>& out) {
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) collect_reports(g_mime_multipart_get_part(multipart, i), out);
    return;
  }
  if (is_delivery_status(object)) out.push_back(part_text(object));
}

bool is_type(GMimeObject* object, const char* type, const char* subtype) {
  GMimeContentType* content_type = g_mime_object_get_content_type(object);
  return content_type && g_mime_content_type_is_type(content_type, type, subtype);
}

bool is_returned_original(GMimeObject* object) {
  return GMIME_IS_MESSAGE_PART(object) || is_type(object, "text", "rfc822-headers");
}

void collect_own(GMimeObject* object, OwnParts& out) {
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) collect_own(g_mime_multipart_get_part(multipart, i), out);
    return;
  }
  if (is_returned_original(object)) {
    out.returns_original = true;
    return;
  }
  if (is_type(object, "message", "feedback-report")) out.has_feedback_report = true;
  // Only plain-text and JSON leaves are decoded here: a notification is never in an attachment.
  if (!is_type(object, "text", "plain") && !is_type(object, "application", "json")) return;
  std::string text = part_text(object);
  if (trim_white_space(text).starts_with('{')) out.json_texts.push_back(std::move(text));
}

void collect_own_unquoted(GMimeObject* object, std::string& out, bool& first) {
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) collect_own_unquoted(g_mime_multipart_get_part(multipart, i), out, first);
    return;
  }
  if (is_returned_original(object)) return;
  if (!first) out.push_back('\n');
  first = false;
  const std::string text = part_text(object);
  out += is_html(object) ? drop_blockquotes(text) : drop_quoted_lines(text);
}

std::string collect_from(const ParsedMessage& message, bool unquoted) {
  GMimeObject* root = g_mime_message_get_mime_part(message.native());
  if (!root) return {};
  std::string out;
  collect(root, unquoted, out);
  return out;
}

}  // namespace

std::string collect_mail_text(const ParsedMessage& message) { return collect_from(message, false); }

std::string collect_unquoted_mail_text(const ParsedMessage& message) { return collect_from(message, true); }

MailTexts collect_mail_texts(const ParsedMessage& message) {
  MailTexts texts;
  if (GMimeObject* root = g_mime_message_get_mime_part(message.native())) collect_both(root, texts);
  return texts;
}

OwnParts collect_own_parts(const ParsedMessage& message) {
  OwnParts parts;
  if (GMimeObject* root = g_mime_message_get_mime_part(message.native())) collect_own(root, parts);
  return parts;
}

std::string collect_own_unquoted_text(const ParsedMessage& message) {
  std::string out;
  bool first = true;
  if (GMimeObject* root = g_mime_message_get_mime_part(message.native())) collect_own_unquoted(root, out, first);
  return out;
}

std::vector<std::string> collect_delivery_status_parts(const ParsedMessage& message) {
  std::vector<std::string> out;
  if (GMimeObject* root = g_mime_message_get_mime_part(message.native())) collect_reports(root, out);
  return out;
}

std::string drop_quoted_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool first = true;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::string_view line =
        text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    const std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty() || trimmed.front() != '>') {
      if (!first) out.push_back('\n');
      out += line;
      first = false;
    }
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return out;
}

std::string drop_blockquotes(std::string_view html) { return drop_blockquotes_of(HtmlView{html}); }

}  // namespace velmora::mailbox
