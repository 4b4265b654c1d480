#pragma once
// The blocking HTTPS client of the provider calls (sends, token requests, profile checks), built
// on libcurl. A client keeps a pool of curl handles, each holding at most one live connection,
// sorted by origin: a request takes an idle handle of its origin, so connections are reused across
// calls and threads. Only https is spoken, certificates and host names are always verified, and
// redirects are never followed (several requests carry a bearer token).

#include <chrono>
#include <cstddef>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/commands/json.h"

namespace velmora::mail {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space becomes "+", every
// other byte "%XX"; pairs joined by "&".
std::string form_encode(const FormFields& fields);

struct HttpRequest {
  std::string method = "GET";
  std::string url;         // absolute https address
  FormFields query;        // form-encoded and appended after the address's own query
  FormFields headers;      // in order
  std::optional<std::string> body;
  // The request reaches the server at most once. libcurl sends a request again on a fresh
  // connection when a reused one closed before any answer; for a request that hands something
  // over (a send, an upload) that could be a second copy, so such a failure is reported instead.
  bool at_most_once = false;

  static HttpRequest get(std::string url);
  static HttpRequest post_form(std::string url, const FormFields& fields);
  static HttpRequest post_json(std::string url, const commands::OrderedJson& body);
  HttpRequest& header(std::string name, std::string value);
  HttpRequest& bearer(std::string_view access_token);
  HttpRequest& once();  // sets at_most_once
};

struct HttpResponse {
  long status = 0;
  std::string reason;  // the status line's reason phrase, or the standard one
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, values trimmed
  std::string body;  // the bytes as received

  bool is_success() const { return status >= 200 && status <= 299; }
  // The last value of a header (name compared without letter case).
  std::optional<std::string> header(std::string_view name) const;
  // The body as UTF-8 text, invalid sequences replaced.
  std::string body_text() const;
  // The client's text for a status outside 2xx: "HTTP status 400 Bad Request".
  std::string status_error_text() const;
};

struct HttpFailure {
  enum class Stage {
    no_answer,  // connection, TLS or time-out: no HTTP answer arrived
    body,       // the status arrived, the body could not be read
  };
  Stage stage = Stage::no_answer;
  std::string text;
  HttpResponse partial;  // body stage: the status and headers that did arrive, without the body
  // An at-most-once request whose body had been handed over whole when no answer came: the
  // server may have acted on it.
  bool request_sent = false;
};

// The failure text of a request that hands over an e-mail: the client's text, and, when the answer
// is unknown after the whole request went out, that the e-mail may have been delivered.
std::string email_request_failure_text(const HttpFailure& failure);

// The note added to a failure that came after the provider accepted an e-mail (a 2xx answer).
std::string accepted_but_unreadable_note(long status);

// For callers that count an unreadable body as empty text: the answer's status and headers with an
// empty body; a failure without any answer stays a failure.
std::expected<HttpResponse, HttpFailure> with_unreadable_body_as_empty(std::expected<HttpResponse, HttpFailure> answer);

struct HttpClientSettings {
  std::chrono::milliseconds total_timeout{60'000};
  std::optional<std::chrono::milliseconds> connect_timeout;  // absent: curl's default
  std::chrono::seconds idle_timeout{90};
  std::size_t max_idle_per_host = 16;
};

// 60 s per request, 10 s to connect, idle connections closed after 90 s, 16 idle per host.
HttpClientSettings api_client_settings();
// The sign-in flows' own clients: 45 s per request.
HttpClientSettings signin_client_settings();

class HttpClient {
 public:
  static std::expected<std::shared_ptr<HttpClient>, std::string> create(HttpClientSettings settings);
  ~HttpClient();

  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Safe to call from several threads at once.
  std::expected<HttpResponse, HttpFailure> send(const HttpRequest& request);

  // Idle pooled connections kept for an origin such as "https://mail.zoho.com:443".
  std::size_t idle_connection_count(std::string_view origin) const;

 private:
  // A curl easy handle (curl's CURL is void), cleaned up with curl_easy_cleanup.
  struct EasyHandleDeleter {
    void operator()(void* handle) const;
  };
  using EasyHandle = std::unique_ptr<void, EasyHandleDeleter>;
  struct IdleHandle {
    EasyHandle handle;
    std::chrono::steady_clock::time_point since;
  };

  explicit HttpClient(HttpClientSettings settings);
  EasyHandle take_handle(const std::string& origin);
  void give_back(const std::string& origin, EasyHandle handle);
  // Moves the handles idle for longer than the idle time-out into `expired` (closed by the caller,
  // outside the lock).
  void take_expired_locked(std::vector<EasyHandle>& expired);

  const HttpClientSettings settings_;
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<IdleHandle>, std::less<>> idle_;
};

// The one process-wide client of the provider calls, built on first use and never replaced.
// Errors: "Could not initialize the shared provider API client: {}" (nothing is kept, the next
// call tries again).
std::expected<std::shared_ptr<HttpClient>, std::string> api_http_client();

}  // namespace velmora::mail
