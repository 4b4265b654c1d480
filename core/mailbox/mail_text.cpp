#include "core/mailbox/mail_text.h"

#include <gmime/gmime.h>

#include <cctype>

#include "core/mailbox/blockquotes.h"
#include "core/mailbox/capped_stream.h"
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

// The bytes a cut made may end inside a UTF-8 sequence: that partial character is left out, so
// that the text is still read as UTF-8 (and not taken for 8-bit text of another kind).
std::string_view without_partial_character(std::string_view bytes) {
  std::size_t lead = bytes.size();
  for (std::size_t back = 0; back < 4 && lead > 0; ++back) {
    const auto c = static_cast<unsigned char>(bytes[--lead]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return lead + length > bytes.size() ? bytes.substr(0, lead) : bytes;
  }
  return bytes;
}

// Bytes with no declared character set (or US-ASCII): UTF-8 when they are valid UTF-8, otherwise
// windows-1252, the usual reading of undeclared 8-bit mail.
std::string undeclared_to_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return decode_windows_1252(bytes);
}

bool is_utf8_label(const char* charset) {
  return equals_ignoring_case(charset, "utf-8") || equals_ignoring_case(charset, "utf8");
}

bool is_undeclared(const char* charset) {
  return !charset || !*charset || equals_ignoring_case(charset, "us-ascii") || equals_ignoring_case(charset, "ascii");
}

// `bytes` is the whole body, or its first part when `cut` (a converter stops at a character cut
// short, as g_mime_iconv_strndup does).
std::string to_utf8(std::string_view bytes, const char* charset, bool cut) {
  if (cut && (is_undeclared(charset) || is_utf8_label(charset))) bytes = without_partial_character(bytes);
  if (is_undeclared(charset)) return undeclared_to_utf8(bytes);
  if (is_utf8_label(charset)) return make_valid_utf8(bytes);
  iconv_t converter = g_mime_iconv_open("UTF-8", charset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return make_valid_utf8(bytes);
  char* converted = g_mime_iconv_strndup(converter, bytes.data(), bytes.size());
  g_mime_iconv_close(converter);
  if (!converted) return make_valid_utf8(bytes);
  std::string out = make_valid_utf8(converted);
  g_free(converted);
  return out;
}

// The first leaf_text_limit bytes of the part's decoded body, read in its character set. Decoding
// stops there: the rest of a large part is never decoded.
std::string leaf_text(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (!content) return {};
  const auto decoded = write_capped(leaf_text_limit, [&](GMimeStream* stream) {
    return static_cast<long>(g_mime_data_wrapper_write_to_stream(content, stream));
  });
  if (!decoded) return {};
  const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
  return to_utf8(decoded->bytes, charset, decoded->cut);
}

// The first leaf_text_limit bytes of the embedded message as it is written out.
std::string embedded_message_text(GMimeMessagePart* part) {
  GMimeMessage* message = g_mime_message_part_get_message(part);
  if (!message) return {};
  const auto written = write_capped(leaf_text_limit, [&](GMimeStream* stream) {
    return static_cast<long>(g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, stream));
  });
  if (!written) return {};
  return undeclared_to_utf8(written->cut ? without_partial_character(written->bytes) : written->bytes);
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

// A text collected part by part that keeps its first mail_text_limit bytes (cut at a character
// boundary) and takes nothing once full, so that what it holds is bounded whatever the message.
class BoundedText {
 public:
  bool full() const { return full_; }

  void append(std::string_view piece) {
    if (full_) return;
    const std::size_t room = mail_text_limit - text_.size();
    if (piece.size() < room) {
      text_ += piece;
      return;
    }
    text_ += without_partial_character(piece.substr(0, room));
    full_ = true;
  }
  void append(std::string&& piece) {
    if (!full_ && text_.empty() && piece.size() < mail_text_limit)
      text_ = std::move(piece);
    else
      append(std::string_view(piece));
  }
  void push_back(char c) { append(std::string_view(&c, 1)); }

  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  bool full_ = false;
};

void collect(GMimeObject* object, bool unquoted, BoundedText& out) {
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count && !out.full(); ++i) {
      if (i > 0) out.push_back('\n');
      collect(g_mime_multipart_get_part(multipart, i), unquoted, out);
    }
    return;
  }
  if (out.full()) return;
  std::string text = part_text(object);
  if (unquoted) text = is_html(object) ? drop_blockquotes(text) : drop_quoted_lines(text);
  out.append(std::move(text));
}

struct BoundedTexts {
  BoundedText whole;
  BoundedText unquoted;
  bool full() const { return whole.full() && unquoted.full(); }
};

void collect_both(GMimeObject* object, BoundedTexts& out) {
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count && !out.full(); ++i) {
      if (i > 0) {
        out.whole.push_back('\n');
        out.unquoted.push_back('\n');
      }
      collect_both(g_mime_multipart_get_part(multipart, i), out);
    }
    return;
  }
  if (out.full()) return;
  std::string text = part_text(object);
  out.unquoted.append(is_html(object) ? drop_blockquotes(text) : drop_quoted_lines(text));
  out.whole.append(std::move(text));
}

bool is_delivery_status(GMimeObject* object) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  return type && (g_mime_content_type_is_type(type, "message", "delivery-status") ||
                  g_mime_content_type_is_type(type, "message", "global-delivery-status"));
}

// Texts taken one by one, each of at most leaf_text_limit bytes, until together they come to
// mail_text_limit bytes: the parts after that are left out.
struct BoundedList {
  std::vector<std::string> texts;
  std::size_t bytes = 0;

  bool full() const { return bytes >= mail_text_limit; }
  void add(std::string&& text) {
    bytes += text.size();
    texts.push_back(std::move(text));
  }
};

void collect_reports(GMimeObject* object, BoundedList& out) {
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count && !out.full(); ++i) collect_reports(g_mime_multipart_get_part(multipart, i), out);
    return;
  }
  if (!out.full() && is_delivery_status(object)) out.add(part_text(object));
}

bool is_type(GMimeObject* object, const char* type, const char* subtype) {
  GMimeContentType* content_type = g_mime_object_get_content_type(object);
  return content_type && g_mime_content_type_is_type(content_type, type, subtype);
}

bool is_returned_original(GMimeObject* object) {
  return GMIME_IS_MESSAGE_PART(object) || is_type(object, "text", "rfc822-headers");
}

void collect_own(GMimeObject* object, OwnParts& out, BoundedList& json) {
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) collect_own(g_mime_multipart_get_part(multipart, i), out, json);
    return;
  }
  if (is_returned_original(object)) {
    out.returns_original = true;
    return;
  }
  if (is_type(object, "message", "feedback-report")) out.has_feedback_report = true;
  // Only plain-text and JSON leaves are decoded here: a notification is never in an attachment.
  if (json.full() || (!is_type(object, "text", "plain") && !is_type(object, "application", "json"))) return;
  std::string text = part_text(object);
  if (trim_white_space(text).starts_with('{')) json.add(std::move(text));
}

void collect_own_unquoted(GMimeObject* object, BoundedText& out, bool& first) {
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count && !out.full(); ++i)
      collect_own_unquoted(g_mime_multipart_get_part(multipart, i), out, first);
    return;
  }
  if (is_returned_original(object) || out.full()) return;
  if (!first) out.push_back('\n');
  first = false;
  const std::string text = part_text(object);
  out.append(is_html(object) ? drop_blockquotes(text) : drop_quoted_lines(text));
}

std::string collect_from(const ParsedMessage& message, bool unquoted) {
  GMimeObject* root = g_mime_message_get_mime_part(message.native());
  if (!root) return {};
  BoundedText out;
  collect(root, unquoted, out);
  return out.take();
}

}  // namespace

std::string collect_mail_text(const ParsedMessage& message) { return collect_from(message, false); }

std::string collect_unquoted_mail_text(const ParsedMessage& message) { return collect_from(message, true); }

MailTexts collect_mail_texts(const ParsedMessage& message) {
  BoundedTexts texts;
  if (GMimeObject* root = g_mime_message_get_mime_part(message.native())) collect_both(root, texts);
  return MailTexts{texts.whole.take(), texts.unquoted.take()};
}

OwnParts collect_own_parts(const ParsedMessage& message) {
  OwnParts parts;
  BoundedList json;
  if (GMimeObject* root = g_mime_message_get_mime_part(message.native())) collect_own(root, parts, json);
  parts.json_texts = std::move(json.texts);
  return parts;
}

std::string collect_own_unquoted_text(const ParsedMessage& message) {
  BoundedText out;
  bool first = true;
  if (GMimeObject* root = g_mime_message_get_mime_part(message.native())) collect_own_unquoted(root, out, first);
  return out.take();
}

std::vector<std::string> collect_delivery_status_parts(const ParsedMessage& message) {
  BoundedList out;
  if (GMimeObject* root = g_mime_message_get_mime_part(message.native())) collect_reports(root, out);
  return std::move(out.texts);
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
