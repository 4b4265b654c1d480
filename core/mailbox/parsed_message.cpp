#include "core/mailbox/parsed_message.h"

#include <gmime/gmime.h>

#include <mutex>

#include "core/mailbox/gobject_ref.h"
#include "core/mailbox/unicode_text.h"

namespace velmora::mailbox {

void ensure_gmime_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

void ParsedMessage::Unref::operator()(_GMimeMessage* message) const { g_object_unref(message); }

void ParsedMessage::Release::operator()(_GByteArray* bytes) const {
  gsize length = 0;
  (void)g_byte_array_steal(bytes, &length);  // the bytes stay the caller's
  g_byte_array_unref(bytes);
}

ParsedExtent parsed_extent(std::string_view raw) {
  ParsedExtent extent{0, 0, raw.size()};
  // The header block ends at the first empty line (the body starts after it).
  std::size_t block_end = raw.size();
  for (std::size_t line = 0; line < raw.size();) {
    if (raw[line] == '\n' || raw.compare(line, 2, "\r\n") == 0) {
      block_end = line;
      break;
    }
    const std::size_t lf = raw.find('\n', line);
    if (lf == std::string_view::npos) break;
    line = lf + 1;
  }
  if (block_end > max_parsed_header_bytes) {
    // Its first lines and its last ones, each within half the size: mail gains trace lines at the
    // top as it travels, while the sender's own headers stand at the end. The last part starts at
    // a header, not inside a folded one.
    const std::size_t half = max_parsed_header_bytes / 2;
    const std::size_t head_lf = raw.rfind('\n', half - 1);
    extent.head_end = head_lf == std::string_view::npos ? 0 : head_lf + 1;
    const auto next_line = [&](std::size_t from) {
      const std::size_t lf = raw.find('\n', from);
      return lf == std::string_view::npos || lf >= block_end ? block_end : lf + 1;
    };
    std::size_t tail = next_line(block_end - half - 1);
    while (tail < block_end && (raw[tail] == ' ' || raw[tail] == '\t')) tail = next_line(tail);
    extent.tail_start = tail;
  }
  // Every MIME part begins at a line that begins with "--" (a boundary line); so does a signature
  // separator or a ruled line in a text, which only makes the cut come earlier.
  std::size_t boundaries = 0;
  for (std::size_t at = block_end; at < raw.size();) {
    if (raw.compare(at, 2, "--") == 0 && ++boundaries > max_parsed_boundary_lines) {
      extent.body_end = at;
      break;
    }
    const std::size_t lf = raw.find('\n', at);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return extent;
}

std::optional<ParsedMessage> ParsedMessage::parse(std::string_view raw) {
  ensure_gmime_initialised();
  // The parsed parts keep reading the stream, so a stream with its own copy would hold a second
  // copy of a message that may be as large as a literal may be; the stream reads the caller's
  // bytes instead, which it never writes to and never frees.
  ParsedMessage parsed;
  parsed.bytes_.reset(g_byte_array_new_take(reinterpret_cast<guint8*>(const_cast<char*>(raw.data())), raw.size()));
  GObjectRef<GMimeStream> whole(g_mime_stream_mem_new_with_byte_array(parsed.bytes_.get()));
  g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(whole.get()), FALSE);
  // The parser is given the extent only: a message of many thousands of parts, or of a header
  // block of megabytes, would otherwise make a tree many times its size.
  const ParsedExtent extent = parsed_extent(raw);
  GObjectRef<GMimeStream> stream;
  if (extent.head_end == extent.tail_start && extent.body_end == raw.size()) {
    stream = std::move(whole);
  } else {
    stream = GObjectRef<GMimeStream>(g_mime_stream_cat_new());
    GObjectRef<GMimeStream> head(g_mime_stream_substream(whole.get(), 0, static_cast<gint64>(extent.head_end)));
    GObjectRef<GMimeStream> rest(g_mime_stream_substream(whole.get(), static_cast<gint64>(extent.tail_start),
                                                         static_cast<gint64>(extent.body_end)));
    g_mime_stream_cat_add_source(GMIME_STREAM_CAT(stream.get()), head.get());
    g_mime_stream_cat_add_source(GMIME_STREAM_CAT(stream.get()), rest.get());
  }
  GObjectRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  GMimeMessage* message = g_mime_parser_construct_message(parser.get(), nullptr);
  if (!message) return std::nullopt;
  parsed.message_.reset(message);
  return parsed;
}

std::optional<std::string> ParsedMessage::header(const char* name) const {
  GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message_.get()));
  if (!headers) return std::nullopt;
  GMimeHeader* header = g_mime_header_list_get_header(headers, name);
  if (!header) return std::nullopt;
  const char* value = g_mime_header_get_value(header);
  return make_valid_utf8(value ? value : "");
}

std::optional<std::string> ParsedMessage::report_type() const {
  GMimeObject* root = g_mime_message_get_mime_part(message_.get());
  if (!root) return std::nullopt;
  GMimeContentType* type = g_mime_object_get_content_type(root);
  if (!type || !g_mime_content_type_is_type(type, "multipart", "report")) return std::nullopt;
  const char* parameter = g_mime_content_type_get_parameter(type, "report-type");
  return lower_case(trim_white_space(make_valid_utf8(parameter ? parameter : "")));
}

bool ParsedMessage::has_null_return_path() const {
  const std::optional<std::string> path = header("Return-Path");
  if (!path) return false;
  std::string compact;
  for (char c : *path)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact.push_back(c);
  return compact == "<>";
}

}  // namespace velmora::mailbox
