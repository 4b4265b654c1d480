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

std::optional<ParsedMessage> ParsedMessage::parse(std::string_view raw) {
  ensure_gmime_initialised();
  // The parsed parts keep reading the stream, so a stream with its own copy would hold a second
  // copy of a message that may be as large as a literal may be; the stream reads the caller's
  // bytes instead, which it never writes to and never frees.
  ParsedMessage parsed;
  parsed.bytes_.reset(g_byte_array_new_take(reinterpret_cast<guint8*>(const_cast<char*>(raw.data())), raw.size()));
  GObjectRef<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(parsed.bytes_.get()));
  g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.get()), FALSE);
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
