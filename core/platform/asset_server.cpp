/*
 * Answers the web view's requests for the application's own URL scheme from a lookup function.
 * register_app_scheme gives the lookup to WebKit, which then calls serve for each request. serve
 * checks the host, reduces the path to a canonical form, fetches the body and replies with a
 * content type chosen by extension and a fixed set of headers; a failed step ends the request with
 * an error. Paths are decoded before they are checked, so encoded dots and slashes are judged in
 * their final form.
 */
#include "core/platform/asset_server.h"

#include <webkit2/webkit2.h>

#include <cctype>
#include <memory>
#include <vector>

#include "core/platform/launch_timing.h"

namespace velmora::platform {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Distinct from the digit 0, so percent_decode can reject the escape.
  return -1;
}

std::optional<std::string> percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Both digits must be present: "%4" at the end is refused, while "%41" passes and gives 4 * 16
    // + 1 = 65, "A".
    if (i + 2 >= in.size()) return std::nullopt;
    int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    // Together with the loop's own step this skips the whole escape. The output is not decoded
    // again: "%252e" becomes "%2e".
    i += 2;
  }
  return out;
}

struct SchemeState {
  AssetLookup lookup;
};

void finish_with_error(WebKitURISchemeRequest* request, int code, const char* text) {
  GError* error = g_error_new_literal(g_quark_from_static_string("velmora-asset"), code, text);
  webkit_uri_scheme_request_finish_error(request, error);
  // WebKit does not take over the error, so it is freed here.
  g_error_free(error);
}

// Each way out must finish the request exactly once, or the page would keep waiting for it.
void serve(WebKitURISchemeRequest* request, gpointer data) {
  note_page_requested();
  auto* state = static_cast<SchemeState*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // The flag keeps the path's percent escapes, so canonical_asset_path is the only place that
  // decodes them. Without it a path would be decoded twice.
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr);
  if (!parsed) return finish_with_error(request, 400, "Malformed application URL.");
  // Host and path are copied because they belong to `parsed`, which is released below. A missing
  // host becomes empty, and a query is not part of the path.
  std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  std::string raw_path = g_uri_get_path(parsed) ? g_uri_get_path(parsed) : "";
  g_uri_unref(parsed);
  if (host != kAppHost) return finish_with_error(request, 404, "Unknown application host.");
  auto path = canonical_asset_path(raw_path);
  if (!path) return finish_with_error(request, 400, "Refused application path.");
  auto body = state->lookup(*path);
  if (!body) return finish_with_error(request, 404, "No such application file.");

  // The stream does not copy its data and may be read after this function returns. The body
  // therefore lives on the heap, attached to the stream and deleted with it, which is why the
  // stream's own free callback does nothing.
  auto* bytes = new std::string(std::move(*body));
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes->data(), static_cast<gssize>(bytes->size()),
                                                             [](gpointer) {});
  g_object_set_data_full(G_OBJECT(stream), "velmora-bytes", bytes,
                         [](gpointer p) { delete static_cast<std::string*>(p); });
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes->size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  const std::string content_type = content_type_for(*path);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // The header set replaces the response's own headers: it carries the content type too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  // The web view keeps to the declared type, so a file with an extension unknown to
  // content_type_for is not guessed to be a script or style sheet.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership of headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only this function's references are dropped; WebKit holds its own while it reads.
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

// Gives one spelling per file for the lookup: "/a/./b//c" becomes "/a/b/c".
std::optional<std::string> canonical_asset_path(std::string_view request_path) {
  auto decoded = percent_decode(request_path);
  if (!decoded) return std::nullopt;
  std::string path = *decoded;
  if (path.empty() || path == "/") return std::string("/index.html");
  if (path.front() != '/') return std::nullopt;
  // Checked after decoding, so "%00" and "%5C" are refused too.
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return std::nullopt;
  std::vector<std::string> segments;
  std::size_t start = 1;
  // With `<=`, a trailing slash produces one last empty segment, which is dropped: "/a/" becomes
  // "/a".
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string segment = path.substr(start, end - start);
    // Parent steps are refused, not resolved, even in "/a/../b", which would stay below the root.
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".") segments.push_back(segment);
    start = end + 1;
  }
  // Paths such as "//" or "/./" have no segments left and mean the start page.
  if (segments.empty()) return std::string("/index.html");
  std::string out;
  for (const auto& s : segments) out += "/" + s;
  return out;
}

std::string content_type_for(std::string_view path) {
  auto dot = path.rfind('.');
  std::string ext = dot == std::string_view::npos ? "" : std::string(path.substr(dot + 1));
  // The cast matters because std::tolower is undefined for negative values other than EOF.
  // "/x/A.WOFF2" yields "woff2"; a path without a dot falls through to the last return.
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "json" || ext == "map") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "ico") return "image/x-icon";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "webp") return "image/webp";
  if (ext == "woff2") return "font/woff2";
  if (ext == "woff") return "font/woff";
  if (ext == "ttf") return "font/ttf";
  if (ext == "txt") return "text/plain; charset=utf-8";
  if (ext == "wasm") return "application/wasm";
  return "application/octet-stream";
}

void register_app_scheme(WebKitWebContext* context, AssetLookup lookup) {
  // WebKit keeps this state for later requests and deletes it through the callback passed below.
  auto* state = new SchemeState{std::move(lookup)};
  webkit_web_context_register_uri_scheme(context, kAppScheme, serve, state,
                                         [](gpointer p) { delete static_cast<SchemeState*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Pages of this scheme then count as secure content, and the next call lets cross-origin
  // requests to it follow CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace velmora::platform
