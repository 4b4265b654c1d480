/*
 * Exercises release requests end to end against real sockets: a loopback server sends canned
 * replies over HTTP or HTTPS, and the tests compare the result, the captured standard output and
 * what the server saw. A test starts a LoopbackServer, names it as the release service through
 * ReleaseServiceAt, then calls get(), which runs release_get_json and collects its log line. The
 * service origin and the test CA are passed in environment variables, which are process-wide, so
 * they have to be cleared again after use. The last test takes the same path through the command
 * dispatcher.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/app/release_command.h"
#include "core/app/release_request.h"
#include "core/commands/dispatcher.h"
#include "core/commands/worker_pool.h"

namespace velmora::app {
namespace {

// ---- A small HTTP(S) server on 127.0.0.1 that answers every request with one canned reply --------

struct SslCtxDeleter {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using SslCtx = std::unique_ptr<SSL_CTX, SslCtxDeleter>;

// Serves one connection at a time on its own thread, from construction to destruction.
// connections() counts accepted TCP connections, including those whose TLS handshake fails;
// requests() holds what was actually asked, so the two together show how far a client got. The TLS
// context is borrowed and must outlive the server.
class LoopbackServer {
 public:
  // `reply` is sent byte for byte after the request's header block; with `tls`, over TLS.
  explicit LoopbackServer(std::string reply, SSL_CTX* tls = nullptr, std::chrono::milliseconds delay = {})
      : reply_(std::move(reply)), tls_(tls), delay_(delay) {
    // OpenSSL writes with write(): a client that hangs up early must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // SOCK_CLOEXEC keeps the socket out of programs the test process starts; an inherited copy
    // would hold the port open after the close here.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so servers can run side by side without clashing;
    // getsockname reads the chosen number back below.
    address.sin_port = 0;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, when the socket listens and port_ is known. A client that connects before
    // serve() reaches accept4 waits in the listen backlog.
    thread_ = std::thread([this] { serve(); });
  }

  // The order matters: the thread polls listener_ until it has ended, so the socket is closed
  // after the join. Joining waits for a reply in progress, its delay included, or for at most one
  // idle poll of 20 ms.
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  int port() const { return port_; }
  std::string origin(const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
  }
  int connections() const { return connections_; }
  // Returns a copy taken under the lock, because the server thread may still append to the list.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      // The 20 ms timeout is what lets the loop notice stop_ when no client comes. A timeout gives
      // 0 and an error -1; both go back to the loop condition.
      if (::poll(&waiting, 1, 20) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // Counted before the reply is sent, so a client that has received its answer finds itself in
      // the count.
      ++connections_;
      answer(client);
      ::close(client);
    }
  }

  // Handles one request: the optional TLS handshake, reading the header block, recording it, then
  // the delay and the reply. The descriptor stays with serve(), which closes it on every way out,
  // while the SSL object is freed here on each path.
  void answer(int client) {
    SSL* ssl = nullptr;
    if (tls_) {
      ssl = SSL_new(tls_);
      SSL_set_fd(ssl, client);
      if (SSL_accept(ssl) != 1) {  // e.g. the client refused our certificate
        SSL_free(ssl);
        return;
      }
    }
    // SSL_read and recv both return a count above zero for data and zero or less for the end or a
    // failure, so one test serves both.
    auto receive = [&](char* data, int size) { return ssl ? SSL_read(ssl, data, size) : ::recv(client, data, size, 0); };
    auto send_all = [&](const std::string& bytes) {
      std::size_t sent = 0;
      // A single write may take just part of the bytes, so the loop goes on from `sent` until the
      // reply is out or the client has gone.
      while (sent < bytes.size()) {
        const int chunk = static_cast<int>(bytes.size() - sent);
        const long n = ssl ? SSL_write(ssl, bytes.data() + sent, chunk)
                           : ::send(client, bytes.data() + sent, chunk, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
      }
    };
    std::string request;
    char buffer[4096];
    // The header block may arrive in several pieces; the empty line ends it. A GET has no body, so
    // nothing more needs to be read.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const long n = receive(buffer, sizeof buffer);
      // A client that hangs up in the middle leaves a partial request, which is still recorded
      // below.
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    if (request.empty()) {  // the client hung up without asking anything
      if (ssl) SSL_free(ssl);
      return;
    }
    {
      // Recorded before the delay and the reply, so a test that has its answer can read the
      // request without further waiting. The lock is released before the sleep.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
    send_all(reply_);
    // Over TLS the end is announced with a close notification before the socket's sending side is
    // shut, so the client can tell a finished stream from one that was cut off.
    if (ssl) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    ::shutdown(client, SHUT_WR);
  }

  std::string reply_;
  // Not owned; null means plain HTTP.
  SSL_CTX* tls_;
  std::chrono::milliseconds delay_;
  int listener_ = -1;
  int port_ = 0;
  // Written by the destroying thread and read by the server thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  // Guards requests_; mutable so that the const accessor can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// Builds a complete reply whose Content-Length is the body's size in bytes, for example 2 for
// "{}". `extra_headers` goes in as it is, so each header in it must bring its own "\r\n".
// "Connection: close" matches a server that closes the connection after one answer.
std::string http_reply(int status, const std::string& reason, const std::string& content_type, const std::string& body,
                       const std::string& extra_headers = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + content_type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra_headers + "Connection: close\r\n\r\n" +
         body;
}

// What one call gave back, together with what it printed; a rejected request is expected to print
// nothing.
struct Outcome {
  std::expected<commands::ReleaseHttpResponse, std::string> result;
  std::string stdout_text;
};

// The capture has to start before the call and end after it. Braced initialisers are evaluated
// from left to right, and the call has already returned by then, so the captured text holds its
// log line.
Outcome get(const std::string& url) {
  testing::internal::CaptureStdout();
  auto result = release_get_json(ReleaseHttpRequest{url});
  return {std::move(result), testing::internal::GetCapturedStdout()};
}

// The release service of a test build is the loopback server named here, for as long as this lives.
class ReleaseServiceAt {
 public:
  // release_get_json works out the service's origin anew on each call, so setting the variable
  // here is in time for the next request.
  explicit ReleaseServiceAt(const std::string& origin) { ::setenv("VELMORA_TEST_RELEASE_ORIGIN", origin.c_str(), 1); }
  // Clears the variable and does not bring back an earlier value, so two instances must not
  // overlap.
  ~ReleaseServiceAt() { ::unsetenv("VELMORA_TEST_RELEASE_ORIGIN"); }
  // Not copyable: a copy's destructor would clear the variable while the first object still needs
  // it.
  ReleaseServiceAt(const ReleaseServiceAt&) = delete;
  ReleaseServiceAt& operator=(const ReleaseServiceAt&) = delete;
};

// Builds the pattern for the whole log line, with any number of digits as the duration. Used with
// regex_match it also proves that nothing else was printed.
std::regex log_line(const std::string& path, int status, const std::string& request_id, const std::string& version) {
  // Puts a backslash before each character with a meaning in a pattern: "0.2.0" becomes "0\.2\.0",
  // so its dots match dots and nothing else.
  auto quote = [](const std::string& text) { return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); };
  return std::regex("\\[Velmora Updater\\] GET " + quote(path) + " HTTP " + std::to_string(status) +
                    " duration_ms=[0-9]+ request_id=" + quote(request_id) + " version=" + quote(version) + "\n");
}

// ---- What the log line shows of a body --------------------------------------------------------

TEST(ReleaseLogFields, ReadsStringsOnlyAndEscapesControls) {
  struct Case {
    const char* label;
    std::string body;
    std::string request_id;
    std::string version;
  };
  // A value counts if it is a string in its proper place; anything else gives "-", and one bad
  // field does not spoil the other. In the case with line breaks, parsing turns the JSON escapes
  // into real control characters, and the log fields must show them as escapes again: a line feed
  // comes out as a backslash and an "n". Characters outside ASCII pass unchanged.
  const std::vector<Case> cases = {
      {"both strings", R"({"request_id":"req-7","release":{"version":"1.2.3"}})", "req-7", "1.2.3"},
      {"request id a number", R"({"request_id":42,"release":{"version":"1.2.3"}})", "-", "1.2.3"},
      {"version a number", R"({"request_id":"r","release":{"version":2}})", "r", "-"},
      {"release not an object", R"({"request_id":"r","release":"1.2.3","version":"9"})", "r", "-"},
      {"version only at the top", R"({"version":"1.2.3"})", "-", "-"},
      {"error answer", R"({"success":false,"code":"not_found","message":"x","request_id":"e-1"})", "e-1", "-"},
      {"null values", R"({"request_id":null,"release":null})", "-", "-"},
      {"array at the top", R"([{"request_id":"r"}])", "-", "-"},
      {"HTML", "<html><body>Bad gateway</body></html>", "-", "-"},
      {"empty", "", "-", "-"},
      {"JSON with trailing text", R"({"request_id":"r"} extra)", "-", "-"},
      {"line breaks cannot forge a line", "{\"request_id\":\"a\\nb\\r\\u0007\",\"release\":{\"version\":\"1\\t2\"}}",
       "a\\nb\\r\\u0007", "1\\t2"},
      {"non-ASCII kept", R"({"request_id":"r-\u00e9\u4e2d"})", "r-\u00e9\u4e2d", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto fields = release_log_fields(c.body);
    EXPECT_EQ(fields.request_id, c.request_id);
    EXPECT_EQ(fields.version, c.version);
  }
}

// ---- Requests against the loopback server -----------------------------------------------------

TEST(ReleaseGetJson, AnswerWithJsonGivesStatusBodyAndOneLogLineWithThePathOnly) {
  const std::string body =
      R"({"success":true,"request_id":"req-123","release":{"version":"0.2.0","minimum_supported_version":"0.1.0",)"
      R"("mandatory":false,"download_url":"https://example.test/velmora.dmg"}})";
  // The server sleeps 60 ms between reading the request and answering, which gives the logged
  // duration a known lower bound.
  LoopbackServer server(http_reply(200, "OK", "application/json", body), nullptr, std::chrono::milliseconds(60));
  ReleaseServiceAt service(server.origin());

  // Query and fragment are there to be told apart: the log line shows neither, the server must
  // receive the query, and the fragment must not be sent at all.
  auto out = get(server.origin() + "/api/releases/latest?product=velmora_desktop&channel=stable&platform=linux&arch=x86_64#frag");
  // An assertion, not an expectation, because the lines below read the value of the result.
  ASSERT_TRUE(out.result) << out.result.error();
  EXPECT_EQ(out.result->status, 200);
  EXPECT_EQ(out.result->body, body);

  std::smatch match;
  EXPECT_TRUE(std::regex_match(out.stdout_text, log_line("/api/releases/latest", 200, "req-123", "0.2.0")))
      << out.stdout_text;
  // The duration covers the server's delay.
  ASSERT_TRUE(std::regex_search(out.stdout_text, match, std::regex("duration_ms=([0-9]+)")));
  // The clock starts before the connection is made and stops after the body is read, so the delay
  // lies wholly inside the measured time.
  EXPECT_GE(std::stoi(match[1]), 60);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // rfind with position 0 matches at the very start or not at all, so this tests a prefix: the
  // request line with the query and without "#frag".
  EXPECT_EQ(requests[0].rfind(
                "GET /api/releases/latest?product=velmora_desktop&channel=stable&platform=linux&arch=x86_64 HTTP/1.1\r\n", 0),
            0u)
      << requests[0];
  // The line breaks on both sides make this a match of the whole header line, not of part of
  // another one.
  EXPECT_NE(requests[0].find("\r\nAccept: application/json\r\n"), std::string::npos) << requests[0];
}

// An HTTP error status is an answer, not a failure: the caller gets status and body, and the log
// line is written as for a 200.
TEST(ReleaseGetJson, EveryStatusResolvesWithItsBody) {
  struct Case {
    const char* label;
    std::string reply;
    int status;
    std::string body;
    std::string request_id;
    std::string version;
  };
  const std::string not_found = R"({"success":false,"code":"no_release","message":"No release","request_id":"r-404"})";
  const std::string html = "<!doctype html><html><body><h1>502 Bad Gateway</h1></body></html>";
  // The numeric id shows as "-" in the log while the version beside it is still read, and the body
  // reaches the caller unchanged.
  const std::string numeric_id = R"({"success":true,"request_id":12345,"release":{"version":"3.0.0"}})";
  const std::vector<Case> cases = {
      {"404 with JSON", http_reply(404, "Not Found", "application/json", not_found), 404, not_found, "r-404", "-"},
      {"HTML error page", http_reply(502, "Bad Gateway", "text/html", html), 502, html, "-", "-"},
      {"request id a number", http_reply(200, "OK", "application/json", numeric_id), 200, numeric_id, "-", "3.0.0"},
      {"empty body", http_reply(204, "No Content", "application/json", ""), 204, "", "-", "-"},
      {"unusual status", http_reply(599, "Whatever", "application/json", "{}"), 599, "{}", "-", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh server for each case, since a server knows one reply; the new origin has to be named
    // as the service each time.
    LoopbackServer server(c.reply);
    ReleaseServiceAt service(server.origin());
    auto out = get(server.origin() + "/api/releases/latest?channel=beta");
    ASSERT_TRUE(out.result) << out.result.error();
    EXPECT_EQ(out.result->status, c.status);
    EXPECT_EQ(out.result->body, c.body);
    EXPECT_TRUE(std::regex_match(out.stdout_text, log_line("/api/releases/latest", c.status, c.request_id, c.version)))
        << out.stdout_text;
  }
}

// A test build's plain-HTTP loopback service may redirect over plain HTTP; the HTTPS cases are
// with the certificate tests below.
TEST(ReleaseGetJson, ARedirectIsFollowed) {
  // Created first because its port is needed in the other server's Location header.
  LoopbackServer target(http_reply(200, "OK", "application/json", R"({"request_id":"moved-1"})"));
  LoopbackServer redirecting(
      http_reply(302, "Found", "application/json", R"({"moved":true})", "Location: " + target.origin() + "/elsewhere\r\n"));
  ReleaseServiceAt service(redirecting.origin());
  auto out = get(redirecting.origin() + "/api/releases/latest");
  ASSERT_TRUE(out.result) << out.result.error();
  EXPECT_EQ(out.result->status, 200);
  EXPECT_EQ(out.result->body, R"({"request_id":"moved-1"})");
  // The logged path is the one first asked for, not "/elsewhere", while status and request id come
  // from the final answer.
  EXPECT_TRUE(std::regex_match(out.stdout_text, log_line("/api/releases/latest", 200, "moved-1", "-"))) << out.stdout_text;
  // One connection each: the redirect is followed once and neither server is asked again.
  EXPECT_EQ(target.connections(), 1);
  EXPECT_EQ(redirecting.connections(), 1);
}

TEST(ReleaseGetJson, RejectedUrlsCauseNoTrafficAndNoLogLine) {
  LoopbackServer server(http_reply(200, "OK", "application/json", "{}"));
  // A second live server on another port, so that a request to a wrong origin would connect and be
  // counted instead of failing unnoticed.
  LoopbackServer other(http_reply(200, "OK", "application/json", "{}"));
  ReleaseServiceAt service(server.origin());
  const std::string port = std::to_string(server.port());
  struct Case {
    std::string url;
    std::string error_prefix;
    // True when the whole text is fixed; false when the URL parser's own wording follows the
    // prefix, which the test requires but does not spell out.
    bool exact;
  };
  const std::string scheme_error = "Release service URL must use HTTP or HTTPS.";
  // The text names the service origin in force, here the loopback server's.
  const std::string origin_error = "Release service URL must point to the release service at " + server.origin() + ".";
  const std::vector<Case> cases = {
      {"ftp://127.0.0.1:" + port + "/api/releases/latest", scheme_error, true},
      {"file:///etc/passwd", scheme_error, true},
      {"gopher://127.0.0.1:" + port + "/", scheme_error, true},
      {"mailto:updates@example.com", scheme_error, true},
      {"javascript:fetch('http://127.0.0.1:" + port + "/')", scheme_error, true},
      {"ws://127.0.0.1:" + port + "/", scheme_error, true},
      {"not a url", "Invalid release service URL: ", false},
      {"", "Invalid release service URL: ", false},
      {"http://", "Invalid release service URL: ", false},
      {"/api/releases/latest", "Invalid release service URL: ", false},
      {"http://127.0.0.1:99999/api/releases/latest", "Invalid release service URL: ", false},
      {"https://127.0.0.1:" + port + "/a path with spaces", "Invalid release service URL: ", false},
      // Another origin than the release service's: another port, host name or scheme.
      {other.origin() + "/api/releases/latest", origin_error, true},
      {"http://localhost:" + port + "/api/releases/latest", origin_error, true},
      {"https://127.0.0.1:" + port + "/api/releases/latest", origin_error, true},
      {"http://127.0.0.1:" + port + "@127.0.0.1:" + std::to_string(other.port()) + "/", origin_error, true},
      {"https://releases.velmora.app/api/releases/latest", origin_error, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto out = get(c.url);
    ASSERT_FALSE(out.result);
    if (c.exact) {
      EXPECT_EQ(out.result.error(), c.error_prefix);
    } else {
      EXPECT_EQ(out.result.error().rfind(c.error_prefix, 0), 0u) << out.result.error();
      EXPECT_GT(out.result.error().size(), c.error_prefix.size()) << "the parser's own text is missing";
    }
    // The log line belongs to completed requests, so a rejection leaves standard output empty.
    EXPECT_EQ(out.stdout_text, "");
  }
  // Checked after all the cases: no URL in the table may have led to a connection.
  EXPECT_EQ(server.connections(), 0);
  EXPECT_EQ(other.connections(), 0);
}

TEST(ReleaseGetJson, WithoutATestServiceOnlyTheReleaseServiceIsAsked) {
  // Runs with no service named, so even a reachable loopback server is a foreign origin.
  LoopbackServer server(http_reply(200, "OK", "application/json", "{}"));
  auto out = get(server.origin() + "/api/releases/latest");
  ASSERT_FALSE(out.result);
  EXPECT_EQ(out.result.error(), "Release service URL must point to the release service at https://releases.velmora.app.");
  {
    // Only a loopback stand-in is taken for the service.
    ReleaseServiceAt foreign("http://updates.example.test:80");
    // The variable names a host that is not loopback, so the fixed service stays in force and is
    // the one the message names.
    EXPECT_EQ(get(server.origin() + "/").result.error(),
              "Release service URL must point to the release service at https://releases.velmora.app.");
  }
  EXPECT_EQ(server.connections(), 0);
}

TEST(ReleaseGetJson, ClosedPortCannotBeReached) {
  int port = 0;
  {
    // Used to obtain a port that was free a moment ago; the end of the block closes it, so a
    // connection to it is refused.
    LoopbackServer server("");
    port = server.port();
  }  // the listener is closed again
  ReleaseServiceAt service("http://127.0.0.1:" + std::to_string(port));
  auto out = get("http://127.0.0.1:" + std::to_string(port) + "/api/releases/latest");
  ASSERT_FALSE(out.result);
  // No status line ever arrives, so the status stays 0 and the failure counts as not reaching the
  // service.
  const std::string prefix = "Could not reach the release service: ";
  EXPECT_EQ(out.result.error().rfind(prefix, 0), 0u) << out.result.error();
  EXPECT_GT(out.result.error().size(), prefix.size());
  EXPECT_EQ(out.stdout_text, "");
}

TEST(ReleaseGetJson, ABodyCutShortIsRejected) {
  // Announces 100 bytes and sends 14, then closes. The status 200 has already arrived, so the
  // failure is reported as one of reading the response, not of reaching the service.
  LoopbackServer server(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"request_id\":");
  ReleaseServiceAt service(server.origin());
  auto out = get(server.origin() + "/api/releases/latest");
  ASSERT_FALSE(out.result);
  const std::string prefix = "Could not read the release response: ";
  EXPECT_EQ(out.result.error().rfind(prefix, 0), 0u) << out.result.error();
  EXPECT_GT(out.result.error().size(), prefix.size());
  EXPECT_EQ(out.stdout_text, "");
}

// Bytes that are not UTF-8 do not turn a usable answer into an error: they become U+FFFD.
TEST(ReleaseGetJson, ABodyThatIsNotUtf8IsReadLossily) {
  struct Case {
    const char* label;
    std::string body;
    // The exact text expected; empty where the test checks just that the bad bytes are gone and
    // the body is still JSON.
    std::string text;
    std::string request_id;
  };
  // 0xE9 alone is not valid UTF-8 and becomes the three bytes EF BF BD, which are U+FFFD. ED A0 80
  // encodes a surrogate, which UTF-8 forbids; how many replacement characters it turns into is
  // left open.
  const std::vector<Case> cases = {
      {"a Latin-1 byte", "{\"request_id\":\"caf\xe9\",\"release\":{\"version\":\"0.2.0\"}}",
       "{\"request_id\":\"caf\xef\xbf\xbd\",\"release\":{\"version\":\"0.2.0\"}}", "caf\xef\xbf\xbd"},
      {"a surrogate in UTF-8 form", "{\"request_id\":\"a\xed\xa0\x80\"}", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LoopbackServer server(http_reply(200, "OK", "application/json", c.body));
    ReleaseServiceAt service(server.origin());
    auto out = get(server.origin() + "/api/releases/latest");
    ASSERT_TRUE(out.result) << out.result.error();
    EXPECT_EQ(out.result->status, 200);
    EXPECT_NE(out.result->body.find("\xef\xbf\xbd"), std::string::npos);
    EXPECT_EQ(out.result->body.find("\xed\xa0"), std::string::npos);
    // The replacement happens inside a JSON string and leaves the quotes and braces alone, so the
    // page can still parse the answer.
    EXPECT_EQ(commands::Json::parse(out.result->body, nullptr, false).is_discarded(), false) << "still JSON";
    if (!c.text.empty()) {
      EXPECT_EQ(out.result->body, c.text);
      EXPECT_TRUE(std::regex_match(out.stdout_text, log_line("/api/releases/latest", 200, c.request_id, "0.2.0")))
          << out.stdout_text;
    }
  }
}

// ---- HTTPS: certificates are verified, the test CA is trusted through the test hook ---------------

class ReleaseGetJsonTls : public testing::Test {
 protected:
  // Makes the certificates once for the whole suite. A failure is just noted here and reported by
  // SetUp in each test.
  static void SetUpTestSuite() {
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    directory_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                           ("velmora-release-ca-" + std::to_string(::getpid())));
    const std::string command =
        std::string("bash '") + VELMORA_SOURCE_DIR + "/tests/peers/test-ca.sh' '" + directory_->string() + "'";
    ca_ready_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    // With an error code, remove_all reports a failure instead of throwing, so a leftover
    // directory does not fail the tests.
    std::error_code ignored;
    std::filesystem::remove_all(*directory_, ignored);
    delete directory_;
    directory_ = nullptr;
  }
  void SetUp() override {
#ifndef VELMORA_TEST_HOOKS
    // The skip returns from SetUp, so in a build without the hooks the script's result is not
    // looked at and the test body does not run.
    GTEST_SKIP() << "needs a test build (-DVELMORA_TEST_HOOKS=ON) to trust the test CA";
#endif
    ASSERT_TRUE(ca_ready_) << "tests/peers/test-ca.sh failed";
  }
  // Runs after a failed test too, so the test CA is not still named when the next test starts.
  void TearDown() override { ::unsetenv("VELMORA_TEST_CA_FILE"); }

  // Loads "<name>.crt" and "<name>.key" from the suite's directory and throws if either cannot be
  // used. The caller owns the context and declares it before the server that borrows it, so that
  // it is destroyed after that server.
  static SslCtx server_context(const std::string& name) {
    SslCtx ctx(SSL_CTX_new(TLS_server_method()));
    const auto cert = (*directory_ / (name + ".crt")).string();
    const auto key = (*directory_ / (name + ".key")).string();
    if (!ctx || SSL_CTX_use_certificate_file(ctx.get(), cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx.get(), key.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("cannot load the test certificate " + cert);
    return ctx;
  }
  static std::string ca_file() { return (*directory_ / "ca.crt").string(); }

  // Shared by the suite's tests: allocated in SetUpTestSuite, deleted and reset to null in
  // TearDownTestSuite.
  static inline std::filesystem::path* directory_ = nullptr;
  static inline bool ca_ready_ = false;
};

TEST_F(ReleaseGetJsonTls, TrustedCertificateAnswers) {
  auto ctx = server_context("server");
  const std::string body = R"({"request_id":"tls-1","release":{"version":"0.3.0"}})";
  LoopbackServer server(http_reply(200, "OK", "application/json", body), ctx.get());
  // The origin includes the scheme, so the service must be named with https for the URL below to
  // match it.
  ReleaseServiceAt service(server.origin("https"));
  ::setenv("VELMORA_TEST_CA_FILE", ca_file().c_str(), 1);
  auto out = get(server.origin("https") + "/api/releases/latest?arch=x86_64");
  ASSERT_TRUE(out.result) << out.result.error();
  EXPECT_EQ(out.result->status, 200);
  EXPECT_EQ(out.result->body, body);
  EXPECT_TRUE(std::regex_match(out.stdout_text, log_line("/api/releases/latest", 200, "tls-1", "0.3.0")))
      << out.stdout_text;
}

TEST_F(ReleaseGetJsonTls, UntrustedOrMisnamedCertificateIsRefused) {
  struct Case {
    const char* label;
    std::string certificate;
    bool trust_test_ca;
  };
  // Each case breaks one condition. The first uses the very certificate the test above accepts,
  // but does not name its CA; the second names the CA, but presents a certificate issued for a
  // different host.
  const std::vector<Case> cases = {
      {"issuer not trusted", "server", false},
      {"certificate for another host", "other", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto ctx = server_context(c.certificate);
    LoopbackServer server(http_reply(200, "OK", "application/json", "{}"), ctx.get());
    ReleaseServiceAt service(server.origin("https"));
    if (c.trust_test_ca)
      ::setenv("VELMORA_TEST_CA_FILE", ca_file().c_str(), 1);
    else
      ::unsetenv("VELMORA_TEST_CA_FILE");
    auto out = get(server.origin("https") + "/api/releases/latest");
    ASSERT_FALSE(out.result);
    // The handshake fails before any status line, so the error is the one for a service that
    // cannot be reached.
    EXPECT_EQ(out.result.error().rfind("Could not reach the release service: ", 0), 0u) << out.result.error();
    EXPECT_EQ(out.stdout_text, "");
    // Looks at requests, not connections: the TCP connection is accepted and counted, but the
    // client must give up before it sends its request.
    EXPECT_TRUE(server.requests().empty()) << "no request may pass an unverified connection";
  }
}

// The service over HTTPS follows a redirect to HTTPS, never to plain HTTP.
TEST_F(ReleaseGetJsonTls, RedirectsAreFollowedToHttpsOnly) {
  auto ctx = server_context("server");
  // Both targets would answer 200, so what decides between the two blocks below is the scheme in
  // the Location header.
  LoopbackServer secure_target(http_reply(200, "OK", "application/json", R"({"request_id":"tls-moved"})"), ctx.get());
  LoopbackServer plain_target(http_reply(200, "OK", "application/json", R"({"request_id":"plain"})"));
  ::setenv("VELMORA_TEST_CA_FILE", ca_file().c_str(), 1);
  {
    LoopbackServer service_server(http_reply(301, "Moved", "application/json", "{}",
                                             "Location: " + secure_target.origin("https") + "/moved\r\n"),
                                  ctx.get());
    ReleaseServiceAt service(service_server.origin("https"));
    // Both hops use the same test certificate, and the redirect leads to another port: the origin
    // check applies to the URL asked for, not to the redirect's target.
    auto out = get(service_server.origin("https") + "/api/releases/latest");
    ASSERT_TRUE(out.result) << out.result.error();
    EXPECT_EQ(out.result->status, 200);
    EXPECT_EQ(out.result->body, R"({"request_id":"tls-moved"})");
  }
  {
    LoopbackServer service_server(http_reply(302, "Found", "application/json", "{}",
                                             "Location: " + plain_target.origin() + "/moved\r\n"),
                                  ctx.get());
    ReleaseServiceAt service(service_server.origin("https"));
    auto out = get(service_server.origin("https") + "/api/releases/latest");
    // The refused redirect makes the whole call fail; the 302 itself is not handed back as an
    // answer.
    ASSERT_FALSE(out.result);
    // Zero connections shows that the redirect was refused before the plain server was contacted,
    // not after its reply.
    EXPECT_EQ(plain_target.connections(), 0);
  }
}

// ---- Through the dispatcher --------------------------------------------------------------------

class CapturingResolver final : public commands::Resolver {
 public:
  // Notes which of the two outcomes the dispatcher reported. The optionals tell an outcome that
  // never came from one with an empty text.
  void resolve(std::string result_json) override { resolved = std::move(result_json); }
  void reject(std::string message) override { rejected = std::move(message); }
  std::optional<std::string> resolved;
  std::optional<std::string> rejected;
};

TEST(ReleaseCommand, DispatchedWithItsArgumentKey) {
  commands::CommandTable table;
  register_release_command(table);
  // Looked up before the dispatcher is built, because the table is moved into it below.
  ASSERT_NE(table.find("release_get_json"), nullptr);
  EXPECT_EQ(table.find("release_get_json")->mode, commands::Mode::sync);
  // Declared before the dispatcher that is given it, so it is destroyed after it.
  commands::WorkerPool pool;
  commands::Dispatcher dispatcher(std::move(table), pool);

  const std::string body = R"({"success":false,"code":"no_release","message":"Nothing \"new\""})";
  LoopbackServer server(http_reply(404, "Not Found", "application/json", body));
  ReleaseServiceAt service(server.origin());

  auto ok = std::make_shared<CapturingResolver>();
  // Keeps the command's log line out of the test's own output; its text is discarded.
  testing::internal::CaptureStdout();
  // The command is synchronous, so the resolver already holds its outcome when dispatch returns
  // and no waiting is needed.
  ASSERT_TRUE(dispatcher.dispatch(
      "release_get_json", commands::Json{{"request", {{"url", server.origin() + "/api/releases/latest"}}}}, ok));
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok->resolved) << ok->rejected.value_or("");
  // The body travels as a string inside the result's JSON, so it is escaped once more: a plain
  // quote becomes \" and the quote that was already escaped becomes \\\".
  EXPECT_EQ(*ok->resolved, R"({"status":404,"body":"{\"success\":false,\"code\":\"no_release\",\"message\":\"Nothing \\\"new\\\"\"}"})");

  struct Case {
    const char* label;
    commands::Json args;
    std::string rejection;
  };
  // The first three fail while the arguments are decoded and name the argument and the command;
  // the last passes decoding and returns release_get_json's own text unchanged.
  const std::vector<Case> cases = {
      {"missing request", commands::Json::object(),
       "invalid args `request` for command `release_get_json`: command release_get_json missing required key request"},
      {"missing url", commands::Json{{"request", commands::Json::object()}},
       "invalid args `request` for command `release_get_json`: missing field `url`"},
      {"url not a string", commands::Json{{"request", {{"url", 5}}}},
       "invalid args `request` for command `release_get_json`: invalid type: integer `5`, expected a string"},
      {"scheme refused by the body", commands::Json{{"request", {{"url", "ftp://127.0.0.1/x"}}}},
       "Release service URL must use HTTP or HTTPS."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto resolver = std::make_shared<CapturingResolver>();
    // A true result means that the command was found and handled, not that it succeeded: the
    // failures arrive through the resolver.
    ASSERT_TRUE(dispatcher.dispatch("release_get_json", c.args, resolver));
    EXPECT_FALSE(resolver->resolved);
    EXPECT_EQ(resolver->rejected.value_or("<no rejection>"), c.rejection);
  }
  // The one connection is the successful call's; none of the rejected calls got as far as the
  // server.
  EXPECT_EQ(server.connections(), 1);
}

}  // namespace
}  // namespace velmora::app
