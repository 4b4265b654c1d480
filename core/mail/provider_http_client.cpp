/*
 * Builds provider requests, sends them over libcurl and turns the outcome into a response or a
 * staged failure. A request is assembled by chained calls, and send checks its address, borrows a
 * curl handle from a pool keyed by origin, lets callbacks fill an Exchange while the transfer
 * runs, and hands the handle back before judging the result. The pool is the state that threads
 * share; its mutex is held for bookkeeping, not during a transfer. A failed transfer is sorted by
 * whether a status arrived and, for at-most-once requests, by how much of the body had been handed
 * out.
 */
#include "core/mail/provider_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/app/test_trust.h"
#include "core/mail/provider_text.h"
#include "core/platform/curl_handles.h"

namespace velmora::mail {

namespace {

// The cast to unsigned char matters: std::tolower has undefined behaviour for negative values,
// which bytes from 0x80 up would be where char is signed.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The result is a view into the caller's text, so it must not outlive it. Text of nothing but
// blanks gives an empty view.
std::string_view trim_http_space(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// An empty string, not null, stands for a status outside this table; status_error_text then leaves
// the phrase out.
const char* standard_reason(long status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// The target of both receiving callbacks. It lives on the stack of send, so it outlasts the
// transfer that writes to it.
struct Exchange {
  HttpResponse response;
};

// The body of an at-most-once request, handed to libcurl through a read callback. libcurl rewinds
// it before sending it again on another connection; the rewind is allowed only while nothing has
// been read, so a request that went out (even in part) is never sent a second time.
struct OnceBody {
  // Borrowed from the request. Null means that the request does not use the at-most-once path,
  // which send tests again after the transfer.
  const std::string* data = nullptr;
  // Bytes handed to libcurl so far. It does not go back, because a rewind is granted while it is
  // still 0.
  std::size_t offset = 0;
};

// Hands out at most what libcurl's buffer holds. With 100 bytes left and room for 64, two calls
// give 64 and 36, and the next returns 0, which means the end of the body.
size_t read_once_body(char* buffer, size_t size, size_t count, void* user) {
  auto* body = static_cast<OnceBody*>(user);
  const size_t n = std::min(size * count, body->data->size() - body->offset);
  std::copy_n(body->data->data() + body->offset, n, buffer);
  body->offset += n;
  return n;
}

// A refused rewind makes the transfer end with CURLE_SEND_FAIL_REWIND, which send turns into a
// text of its own.
int seek_once_body(void* user, curl_off_t offset, int origin) {
  const auto* body = static_cast<OnceBody*>(user);
  if (origin == SEEK_SET && offset == 0 && body->offset == 0) return CURL_SEEKFUNC_OK;
  return CURL_SEEKFUNC_FAIL;
}

// libcurl may deliver the body in many pieces, so each is appended. Returning a count other than
// the one received would abort the transfer.
size_t collect_body(char* data, size_t size, size_t count, void* user) {
  static_cast<Exchange*>(user)->response.body.append(data, size * count);
  return size * count;
}

// Keeps the header lines of the last response (an interim 100 Continue starts over).
size_t collect_header(char* data, size_t size, size_t count, void* user) {
  auto& response = static_cast<Exchange*>(user)->response;
  // libcurl passes one complete header line per call, not terminated by a NUL, so the length has
  // to come from the arguments.
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    response.headers.clear();
    response.reason.clear();
    // "HTTP/1.1 202 Accepted": the reason is what follows the second space.
    const auto first = line.find(' ');
    // With no second space the reason stays empty, and status_error_text falls back to the
    // standard phrase.
    if (first != std::string_view::npos) {
      const auto second = line.find(' ', first + 1);
      if (second != std::string_view::npos) response.reason = std::string(trim_http_space(line.substr(second + 1)));
    }
    return size * count;
  }
  // The blank line that ends the headers has no colon and is skipped here. Names are stored in
  // lower case because HttpResponse::header compares them directly.
  const auto colon = line.find(':');
  if (colon != std::string_view::npos && colon > 0)
    response.headers.emplace_back(lower_ascii(line.substr(0, colon)), std::string(trim_http_space(line.substr(colon + 1))));
  return size * count;
}

// The error buffer stays empty when libcurl has nothing specific to say; the general text for the
// code is used then.
std::string curl_text(CURLcode code, const char* detail) {
  if (detail && *detail) return detail;
  return curl_easy_strerror(code);
}

bool unreserved_form_byte(unsigned char c) {
  return std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_';
}

// Has to run before the first handle is made, which is why HttpClient::create begins with it. The
// once flag keeps clients created on several threads from initializing curl side by side.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string form_encode(const FormFields& fields) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  auto encode = [&](std::string_view text) {
    for (char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (unreserved_form_byte(c)) {
        out += ch;
      } else if (c == ' ') {
        out += '+';
      } else {
        // The high four bits pick the first digit and the low four the second: byte 0xC3 gives 12
        // and 3, so "%C3".
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
  };
  // Names are encoded like values, so a "&" or "=" inside either cannot be taken for a separator.
  // The pair "a b" and "x&y" becomes "a+b=x%26y"; an empty list gives an empty string.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += '&';
    encode(fields[i].first);
    out += '=';
    encode(fields[i].second);
  }
  return out;
}

HttpRequest HttpRequest::get(std::string url) {
  HttpRequest request;
  request.method = "GET";
  request.url = std::move(url);
  return request;
}

HttpRequest HttpRequest::post_form(std::string url, const FormFields& fields) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  request.body = form_encode(fields);
  return request;
}

HttpRequest HttpRequest::post_json(std::string url, const commands::OrderedJson& body) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = commands::to_compact_text(body);
  return request;
}

// Appends without looking for an earlier header of that name, so calling it twice sends both. It
// returns the request itself so that calls can be chained.
HttpRequest& HttpRequest::header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

// send looks at this flag together with the body: a request without a body takes the ordinary
// path.
HttpRequest& HttpRequest::once() {
  at_most_once = true;
  return *this;
}

// The longer text depends on request_sent, which send sets for requests marked with once(); a
// plain request gets the client's text alone.
std::string email_request_failure_text(const HttpFailure& failure) {
  if (!failure.request_sent) return failure.text;
  return failure.text + "; the request had been sent in full and no answer came, so the email may have been delivered";
}

std::string accepted_but_unreadable_note(long status) {
  return "; the provider accepted the request (HTTP " + std::to_string(status) +
         "), so the email may have been delivered";
}

HttpRequest& HttpRequest::bearer(std::string_view access_token) {
  return header("Authorization", "Bearer " + std::string(access_token));
}

// Runs through all headers without stopping at a match, so a later duplicate replaces an earlier
// one. Just the wanted name needs lower-casing, as collect_header has already done it for the
// stored ones.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  const std::string wanted = lower_ascii(name);
  std::optional<std::string> found;
  for (const auto& [key, value] : headers)
    if (key == wanted) found = value;
  return found;
}

std::string HttpResponse::body_text() const { return lossy_utf8(body); }

std::string HttpResponse::status_error_text() const {
  // A reason phrase can be missing, as in HTTP/2, which has none; 404 then still reads "HTTP
  // status 404 Not Found". A status without any known phrase ends after the number.
  std::string phrase = reason.empty() ? standard_reason(status) : lossy_utf8(reason);
  std::string text = "HTTP status " + std::to_string(status);
  if (!phrase.empty()) text += " " + phrase;
  return text;
}

// The status is kept as it came, so a 500 whose body broke off comes back as a 500 answer with an
// empty body, and the caller still has to check is_success.
std::expected<HttpResponse, HttpFailure> with_unreadable_body_as_empty(std::expected<HttpResponse, HttpFailure> answer) {
  if (!answer && answer.error().stage == HttpFailure::Stage::body) return std::move(answer.error().partial);
  return answer;
}

HttpClientSettings api_client_settings() {
  HttpClientSettings settings;
  settings.total_timeout = std::chrono::seconds(60);
  settings.connect_timeout = std::chrono::seconds(10);
  settings.idle_timeout = std::chrono::seconds(90);
  settings.max_idle_per_host = 16;
  return settings;
}

// The connect time-out stays absent here, so curl's default applies within the 45 s total; the
// idle settings keep the defaults of the struct.
HttpClientSettings signin_client_settings() {
  HttpClientSettings settings;
  settings.total_timeout = std::chrono::seconds(45);
  return settings;
}

void HttpClient::EasyHandleDeleter::operator()(void* handle) const {
  if (handle) curl_easy_cleanup(handle);
}

HttpClient::HttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {}

HttpClient::~HttpClient() = default;

std::expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(HttpClientSettings settings) {
  init_curl_once();
  // A first handle proves that curl can serve requests; it becomes the pool's first idle handle
  // only when it is used, so it is simply dropped here.
  EasyHandle probe(curl_easy_init());
  if (!probe) return std::unexpected(std::string("curl could not create a transfer handle"));
  // The constructor is private, which std::make_shared could not reach, so the object is created
  // with new.
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(settings)));
}

// The caller must hold mutex_. Handles are moved out rather than destroyed here, since closing a
// connection can take time that other threads would spend waiting for the lock.
void HttpClient::take_expired_locked(std::vector<EasyHandle>& expired) {
  const auto now = std::chrono::steady_clock::now();
  for (auto it = idle_.begin(); it != idle_.end();) {
    auto& handles = it->second;
    for (auto h = handles.begin(); h != handles.end();) {
      if (now - h->since >= settings_.idle_timeout) {
        expired.push_back(std::move(h->handle));
        h = handles.erase(h);
      } else {
        ++h;
      }
    }
    // An origin without handles left is removed, so the map does not grow with every origin ever
    // contacted.
    it = handles.empty() ? idle_.erase(it) : std::next(it);
  }
}

// The caller becomes the sole owner of the handle, as a curl handle must not be used by two
// threads at once. The result is null when the pool has none for the origin and curl cannot create
// one.
HttpClient::EasyHandle HttpClient::take_handle(const std::string& origin) {
  std::vector<EasyHandle> expired;
  EasyHandle handle;
  {
    std::lock_guard lock(mutex_);
    take_expired_locked(expired);
    if (auto it = idle_.find(origin); it != idle_.end() && !it->second.empty()) {
      // The most recently used handle: its connection is the least likely to have been closed.
      handle = std::move(it->second.back().handle);
      it->second.pop_back();
      if (it->second.empty()) idle_.erase(it);
    }
  }
  expired.clear();  // closes their connections outside the lock
  if (!handle) handle.reset(curl_easy_init());
  return handle;
}

void HttpClient::give_back(const std::string& origin, EasyHandle handle) {
  std::vector<EasyHandle> expired;
  {
    std::lock_guard lock(mutex_);
    take_expired_locked(expired);
    auto& handles = idle_[origin];
    if (handles.size() < settings_.max_idle_per_host) {
      // The idle time starts at the return of the handle, not at the start of its last request.
      // New entries go to the back, where take_handle looks first.
      handles.push_back({std::move(handle), std::chrono::steady_clock::now()});
      handle = nullptr;
    }
  }
  // `handle`, when the origin already keeps enough idle connections, and the expired ones are
  // closed here, outside the lock.
}

// Counts without sweeping, so handles past the idle time-out are included until the next
// take_handle or give_back. The transparent comparator of the map allows the lookup by
// string_view.
std::size_t HttpClient::idle_connection_count(std::string_view origin) const {
  std::lock_guard lock(mutex_);
  auto it = idle_.find(origin);
  return it == idle_.end() ? 0 : it->second.size();
}

std::expected<HttpResponse, HttpFailure> HttpClient::send(const HttpRequest& request) {
  auto no_answer = [](std::string text) {
    return std::unexpected(HttpFailure{HttpFailure::Stage::no_answer, std::move(text), {}});
  };

  platform::CurlUrl url(curl_url());
  if (!url) return no_answer("out of memory");
  if (auto code = curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0); code != CURLUE_OK)
    return no_answer("invalid request URL: " + std::string(curl_url_strerror(code)));
  // Dropped before the address is read back, because a query appended after a "#" would become
  // part of the fragment and not reach the server.
  curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
  const auto scheme = platform::curl_url_part(url.get(), CURLUPART_SCHEME);
  const auto host = platform::curl_url_part(url.get(), CURLUPART_HOST);
  // The flag fills in 443 when the address names no port, so addresses with and without the
  // explicit port share one pool entry.
  const auto port = platform::curl_url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  auto full = platform::curl_url_part(url.get(), CURLUPART_URL);
  if (!scheme || !host || !port || !full) return no_answer("invalid request URL");
  // An address ending in "/list?x=1" with the query pair a, b becomes "/list?x=1&a=b"; without a
  // query of its own it becomes "/list?a=b".
  if (!request.query.empty()) {
    // Appended as encoded here: curl would rewrite the escapes.
    if (!full->ends_with('?')) *full += full->find('?') == std::string::npos ? "?" : "&";
    *full += form_encode(request.query);
  }
  if (*scheme != "https") return no_answer("provider requests must use https: " + *scheme);
  // Host names ignore letter case, so "Mail.Example" and "mail.example" must give the same key, or
  // their connections would not be shared.
  const std::string origin = *scheme + "://" + lower_ascii(*host) + ":" + *port;

  EasyHandle handle = take_handle(origin);
  if (!handle) return no_answer("curl could not create a transfer handle");
  CURL* easy = handle.get();
  // The options set below point at locals of this call, so a handle from the pool has to be
  // cleared before it is configured again.
  curl_easy_reset(easy);  // keeps the live connection, drops every option of the last request

  platform::CurlHeaderList headers;
  auto add_header = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (!next) return false;
    // On success libcurl returns the head of the list, which from the second append on is the
    // pointer already owned. Without the release, reset would free the list it is about to keep.
    headers.release();
    headers.reset(next);
    return true;
  };
  // A line break in a name or value would start another header line, and a NUL would cut the line
  // short at c_str(). The message gives the name but not the value, which may be a token.
  for (const auto& [name, value] : request.headers)
    if ((name + value).find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return no_answer("the request header " + lossy_utf8(name) + " contains a line break");
  bool headers_ok = true;
  for (const auto& [name, value] : request.headers) headers_ok = headers_ok && add_header(name + ": " + value);
  headers_ok = headers_ok && add_header("Expect:");  // no 100-continue round trip for larger bodies
  if (!headers_ok) return no_answer("out of memory");

  platform::CurlHeaderList connect_to;
  for (const auto& mapping : app::connect_to_mappings()) {
    curl_slist* next = curl_slist_append(connect_to.get(), mapping.c_str());
    if (!next) return no_answer("out of memory");
    connect_to.release();
    connect_to.reset(next);
  }
  const auto extra_ca = app::extra_ca_file();

  Exchange exchange;
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURLcode setup = CURLE_OK;
  // The first error sticks and later options are skipped, so a single check after the last one is
  // enough. curl_easy_setopt is variadic and converts nothing, hence the 1L constants and the
  // casts to the exact type.
  auto set = [&](CURLoption option, auto value) {
    if (setup == CURLE_OK) setup = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_ERRORBUFFER, error_buffer);
  set(CURLOPT_URL, full->c_str());
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.total_timeout.count()));
  // This option and the total time-out take milliseconds, so 10 s is passed as 10000, while the
  // maximum connection age takes whole seconds.
  if (settings_.connect_timeout) set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout->count()));
  set(CURLOPT_MAXCONNECTS, 1L);
  set(CURLOPT_MAXAGE_CONN, static_cast<long>(settings_.idle_timeout.count()));
  set(CURLOPT_USERAGENT, "Velmora");
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_WRITEFUNCTION, &collect_body);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&exchange));
  set(CURLOPT_HEADERFUNCTION, &collect_header);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&exchange));
  if (extra_ca) set(CURLOPT_CAINFO, extra_ca->c_str());
  if (connect_to) set(CURLOPT_CONNECT_TO, connect_to.get());
  if (request.method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST") {
    set(CURLOPT_POST, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // Declared outside the branch because libcurl reads through its address during the transfer and
  // the failure handling below looks at it afterwards.
  OnceBody once_body;
  // In both branches the body is borrowed, not copied, so the request must stay unchanged until
  // the transfer ends. The size is given explicitly, so a body may contain NUL bytes.
  if (request.body && request.at_most_once) {
    once_body.data = &*request.body;
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    set(CURLOPT_READFUNCTION, &read_once_body);
    set(CURLOPT_READDATA, static_cast<void*>(&once_body));
    set(CURLOPT_SEEKFUNCTION, &seek_once_body);
    set(CURLOPT_SEEKDATA, static_cast<void*>(&once_body));
  } else if (request.body) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    set(CURLOPT_POSTFIELDS, request.body->data());
  } else if (request.method == "POST") {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    set(CURLOPT_POSTFIELDS, "");
  }
  if (setup != CURLE_OK) return no_answer(curl_text(setup, error_buffer));

  const CURLcode performed = curl_easy_perform(easy);
  long status = 0;
  // Has to be read before give_back, after which another thread may own the handle. It stays 0
  // when no status line arrived.
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  // The connection (when still good) stays with the handle for the next request to this origin.
  give_back(origin, std::move(handle));
  if (performed != CURLE_OK) {
    // libcurl wanted to post the request again on a fresh connection and was not allowed to.
    const std::string text = performed == CURLE_SEND_FAIL_REWIND && once_body.data
                                 ? "the connection closed after the request went out, before any answer"
                                 : curl_text(performed, error_buffer);
    // A status shows that the server answered, so the caller gets it with the headers. The part of
    // the body already collected is dropped so that it cannot pass for a whole one.
    if (status > 0) {
      exchange.response.status = status;
      exchange.response.body.clear();
      return std::unexpected(HttpFailure{HttpFailure::Stage::body, text, std::move(exchange.response)});
    }
    HttpFailure failure{HttpFailure::Stage::no_answer, text, {}};
    // With a body of 1200 bytes, an offset of 1200 sets the flag and 600 does not. The offset
    // tells what libcurl took, not what the server received, so the flag means a possible delivery
    // rather than a certain one.
    failure.request_sent = once_body.data && once_body.offset == once_body.data->size();
    return std::unexpected(std::move(failure));
  }
  exchange.response.status = status;
  return std::move(exchange.response);
}

std::expected<std::shared_ptr<HttpClient>, std::string> api_http_client() {
  static std::mutex mutex;
  static std::shared_ptr<HttpClient> shared;
  {
    std::lock_guard lock(mutex);
    if (shared) return shared;
  }
  // Built without holding the lock, so two first callers may each build a client. The second lock
  // decides: the later one finds shared already set, drops its own and returns the stored client.
  auto built = HttpClient::create(api_client_settings());
  if (!built) return std::unexpected("Could not initialize the shared provider API client: " + built.error());
  std::lock_guard lock(mutex);
  if (!shared) shared = std::move(*built);  // the first stored client wins
  if (!shared) return std::unexpected(std::string("The shared provider API client could not be initialized."));
  return shared;
}

}  // namespace velmora::mail
