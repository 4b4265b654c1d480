/*
 * Waits on a loopback socket for the browser's redirect and turns its one HTTP request into an
 * authorization code or an error text. A caller binds a listener, asks it for its port, then hands
 * it over to wait_for_callback, which owns it until it returns. Each accepted connection goes
 * through read_callback_request, where libcurl splits the target and parse_form_query decodes the
 * query. The checks run in the order path, state, error, code, so nothing in the query is believed
 * before the state matches. The three text tables give the same wait its provider's wording and
 * result page.
 */
#include "core/signin/loopback_callback.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "core/mail/provider_text.h"

namespace velmora::signin {

namespace {

// The most that one recv can add to the collected request.
constexpr std::size_t kReadChunk = 2048;
// Compared after each read, and after the search for the blank line. A buffer of 32,767 bytes may
// thus grow by one more chunk to 34,815 and still be accepted if that chunk completes the blank
// line.
constexpr std::size_t kMaxHeaderBytes = 32768;
// The longest single poll of the wait; a connection that arrives wakes the poll earlier.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

std::string system_text(int error) { return std::system_category().message(error); }

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// Gives 0 to 15, or -1 for a character that is not a hexadecimal digit, which form_decode uses to
// spot a broken escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Rebuilds the raw bytes first and repairs UTF-8 at the end, because one character may be spread
// over several escapes: "%C3%A9" must become two bytes before it can be read as one letter.
// "a%20b+c" gives "a b c".
std::string form_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      // Two digits make one byte: for "%4a" it is 4 * 16 + 10 = 74, the letter J. The two digits
      // are then skipped, on top of the loop's own step over the percent sign.
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      // A percent sign without two hexadecimal digits after it, as in "100%" or "%zz", is kept as
      // it stands instead of failing the whole query.
      bytes += c;
    }
  }
  return mail::lossy_utf8(bytes);
}

// Compares plain characters, so neither the locale nor bytes above 127 affect the result.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The words of a line, split at runs of white space.
std::vector<std::string_view> words_of(std::string_view line) {
  // The views point into the caller's text, which must outlive the returned vector.
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    // After trailing white space both inner loops stop at the end with i == start, and no empty
    // word is added.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace

// The values are matched to the fields of CallbackTexts by position. Most neighbours have the same
// type, so two swapped texts would still compile.
const CallbackTexts kGoogleCallbackTexts{
    "Could not configure the OAuth callback listener: ",
    "Google OAuth callback listener failed: ",
    "Google authorization timed out after five minutes.",
    "Google authorization was not completed: ",
    "Google OAuth callback did not contain state.",
    "Google OAuth state verification failed.",
    "Google OAuth callback did not contain an authorization code.",
    "Google authorization was received securely. Velmora is finishing the connection.",
    false,
    &write_oauth_browser_response,
};

const CallbackTexts kMicrosoftCallbackTexts{
    "Could not configure the Microsoft OAuth callback listener: ",
    "Microsoft OAuth callback listener failed: ",
    "Microsoft authorization timed out after five minutes.",
    "Microsoft authorization was not completed: ",
    "Microsoft OAuth callback did not contain state.",
    "Microsoft OAuth state verification failed.",
    "Microsoft OAuth callback did not contain an authorization code.",
    "Microsoft authorization was received securely. Velmora is finishing the connection.",
    false,
    &write_microsoft_oauth_browser_response,
};

// Differs from the other two tables in more than wording: the true makes wait_for_callback write a
// page when the code is missing.
const CallbackTexts kZohoCallbackTexts{
    "Could not configure the Zoho OAuth callback listener: ",
    "Zoho OAuth callback listener failed: ",
    "Zoho authorization timed out after five minutes.",
    "Zoho authorization was not completed: ",
    "Zoho OAuth callback did not contain state.",
    "Zoho OAuth state verification failed.",
    "Zoho OAuth callback did not contain an authorization code.",
    "Zoho authorization was received securely. Velmora is finishing the connection.",
    true,
    &write_zoho_oauth_browser_response,
};

std::expected<LoopbackListener, std::string> LoopbackListener::bind(std::uint16_t port) {
  // Close-on-exec keeps a child process from inheriting the socket and holding the port open.
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::unexpected(system_text(errno));
  // Lets a new sign-in bind the fixed port while an earlier connection lingers in TIME_WAIT; a
  // port that another socket is listening on still fails.
  const int on = 1;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // Binding to the loopback address alone keeps the port out of reach of other machines.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return std::unexpected(system_text(errno));
  // Once this succeeds the kernel queues connections by itself, so a browser may connect before
  // wait_for_callback starts to accept.
  if (::listen(socket.get(), 16) != 0) return std::unexpected(system_text(errno));
  return LoopbackListener(std::move(socket));
}

std::expected<std::uint16_t, std::string> LoopbackListener::port() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // Asks the socket itself, since after bind(0) the system's choice is known nowhere else.
  if (::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return std::unexpected(system_text(errno));
  return ntohs(address.sin_port);
}

CallbackQuery parse_form_query(std::string_view query) {
  CallbackQuery out;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // Skips the empty pieces of "a=1&&b=2" or of a trailing "&".
    if (!pair.empty()) {
      const auto eq = pair.find('=');
      const std::string key = form_decode(pair.substr(0, eq));
      // Decoding comes after the split, so an escaped "%26" or "%3D" stays part of its value. A
      // key without "=" gets an empty value, as does "key=".
      const std::string value = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
      out.insert_or_assign(key, value);
    }
    // Must come before the next line: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would never end.
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

std::expected<CallbackRequest, std::string> read_callback_request(int connection, std::chrono::milliseconds read_timeout) {
  const int flags = ::fcntl(connection, F_GETFL);
  // recv has to block for the time-out below to work; on a non-blocking socket it would fail with
  // EAGAIN at once and be reported as a browser that was too slow.
  if (flags < 0 || ::fcntl(connection, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return std::unexpected("Could not configure the Google OAuth callback stream: " + system_text(errno));
  // A zero time-out would mean "wait for ever" to the socket: at least one millisecond.
  const auto limit = std::max(read_timeout, std::chrono::milliseconds(1));
  // Splits the limit into seconds and microseconds: 1,500 ms becomes 1 s and 500,000 us. It
  // applies to each recv, not to the request as a whole.
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(limit.count() / 1000);
  timeout.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  if (::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
    return std::unexpected("Could not configure the Google OAuth callback timeout: " + system_text(errno));

  std::string received;
  received.reserve(kReadChunk);
  char chunk[kReadChunk];
  for (;;) {
    const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ETIMEDOUT)
        return std::unexpected(std::string(
            "Google OAuth callback was received, but the browser did not finish sending the request in time."));
      return std::unexpected("Could not read the Google OAuth callback: " + system_text(errno));
    }
    // The peer has closed its side. Whatever arrived before is still parsed, so a request line
    // without a blank line after it is enough.
    if (n == 0) {
      if (received.empty()) return std::unexpected(std::string("Google OAuth callback did not contain an HTTP request."));
      break;
    }
    received.append(chunk, static_cast<std::size_t>(n));
    if (received.size() < 4) continue;
    // Searches the whole buffer, because the four bytes may be split between two reads, and does
    // so before the size check, so that a read which both passes the limit and completes the
    // header is accepted.
    if (received.find("\r\n\r\n") != std::string::npos) break;
    if (received.size() >= kMaxHeaderBytes)
      return std::unexpected(std::string("Google OAuth callback request exceeded the allowed header size."));
  }

  const std::string text = mail::lossy_utf8(received);
  if (text.empty()) return std::unexpected(std::string("Google OAuth callback did not contain an HTTP request line."));
  // Without a line feed, find gives npos and the whole text is taken as the request line.
  std::string_view line = std::string_view(text).substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  const auto words = words_of(line);
  if (words.size() < 2) return std::unexpected(std::string("Google OAuth callback did not contain a request target."));

  // The method is not looked at; the caller compares the path.
  const std::string absolute = "http://127.0.0.1" + std::string(words[1]);
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::unexpected(std::string("Google OAuth callback URL was invalid: out of memory"));
  // The target is appended directly to the host, so one that does not begin with "/" changes the
  // host part of the address and may be refused here.
  if (auto code = curl_url_set(url.get(), CURLUPART_URL, absolute.c_str(), 0); code != CURLUE_OK)
    return std::unexpected(std::string("Google OAuth callback URL was invalid: ") + curl_url_strerror(code));
  CallbackRequest request;
  char* raw_path = nullptr;
  // Flags of 0 leave percent escapes undecoded, so the caller compares the path as it was sent. If
  // no path can be had it stays empty, which does not equal kCallbackPath.
  if (curl_url_get(url.get(), CURLUPART_PATH, &raw_path, 0) == CURLUE_OK && raw_path) {
    std::unique_ptr<char, CurlStringDeleter> path(raw_path);
    request.path = path.get();
  }
  char* raw_query = nullptr;
  // A target without a query is no error: the map stays empty, and the wait later finds no state
  // in it.
  if (curl_url_get(url.get(), CURLUPART_QUERY, &raw_query, 0) != CURLUE_OK || !raw_query) return request;
  std::unique_ptr<char, CurlStringDeleter> query(raw_query);
  request.query = parse_form_query(query.get());
  return request;
}

std::expected<CallbackQuery, std::string> parse_http_query(int connection, std::chrono::milliseconds read_timeout) {
  auto request = read_callback_request(connection, read_timeout);
  if (!request) return std::unexpected(request.error());
  return std::move(request->query);
}

namespace {

// The answer to a request that is not the callback (the browser's site icon, a probe).
void write_not_found(int connection) {
  // The zero length tells the browser that the answer is complete. MSG_NOSIGNAL prevents a SIGPIPE
  // if the browser has already gone, and the result of the send does not matter to the wait.
  static constexpr std::string_view kAnswer =
      "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  (void)::send(connection, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
}

}  // namespace

std::expected<CallbackOutcome, std::string> wait_for_callback(LoopbackListener listener, std::string_view expected_state,
                                                              const CallbackTexts& texts,
                                                              const CallbackWaitLimits& limits) {
  const int listening = listener.fd();
  const int flags = ::fcntl(listening, F_GETFL);
  // With a blocking listener, accept4 could sleep past the deadline, for instance when a
  // connection is gone again between poll and accept.
  if (flags < 0 || ::fcntl(listening, F_SETFL, flags | O_NONBLOCK) != 0)
    return std::unexpected(std::string(texts.configure_failed) + system_text(errno));

  // The steady clock keeps a change of the system time from shortening or stretching the wait.
  const auto deadline = std::chrono::steady_clock::now() + limits.wait;
  // Kept over later probes and requests for other paths, so these do not hide the reason. It views
  // the provider's texts, not the request, which is gone by the time of the deadline.
  std::string_view refused;  // why the last callback on the path was not taken
  for (;;) {
    // Declared inside the loop, so every "continue" below closes the connection before the next
    // one is accepted.
    UniqueFd connection;
    for (;;) {
      const int accepted = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
      if (accepted >= 0) {
        connection = UniqueFd(accepted);
        break;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        return std::unexpected(std::string(texts.accept_failed) + system_text(errno));
      // Nothing waiting: the deadline is consulted only now, so a waiting connection is always taken.
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return std::unexpected(std::string(refused.empty() ? texts.timed_out : refused));
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
      // Sleeps for the time left, but between 1 and 100 ms: 40 ms left polls for 40, and 0.4 ms
      // left, cut to 0, polls for 1 instead of spinning. The result is ignored because the next
      // accept4 shows what happened.
      pollfd watch{listening, POLLIN, 0};
      ::poll(&watch, 1, static_cast<int>(std::max<std::chrono::milliseconds>(std::min(left, kPollInterval),
                                                                             std::chrono::milliseconds(1))
                                             .count()));
    }

    // A connection that sends no readable request (a port probe) is dropped; the wait goes on.
    auto request = read_callback_request(connection.get(), limits.read_timeout);
    // The error text is dropped with the connection, so it never reaches the user.
    if (!request) continue;
    // Checked before the state, so a request for the site icon cannot finish the sign-in even if
    // it carries the right state and a code.
    if (request->path != kCallbackPath) {
      write_not_found(connection.get());
      continue;
    }
    auto& query = request->query;
    const auto state = query.find("state");
    if (state == query.end()) {
      refused = texts.no_state;
      continue;
    }
    if (state->second != expected_state) {
      texts.write_page(connection.get(), false,
                       "The authorization state did not match. Velmora rejected the callback for security.");
      refused = texts.state_mismatch;
      continue;
    }

    auto write_page = [&](bool success, std::string_view message) { texts.write_page(connection.get(), success, message); };
    // Reached only with the right state, so a stray error cannot end the sign-in. An error takes
    // precedence over a code in the same query, and the short error code stands in when there is
    // no description.
    if (auto error = query.find("error"); error != query.end()) {
      const auto description = query.find("error_description");
      const std::string message = description != query.end() ? description->second : error->second;
      write_page(false, message);
      return std::unexpected(std::string(texts.not_completed) + message);
    }
    const auto code = query.find("code");
    if (code == query.end()) {
      if (texts.page_when_code_missing) write_page(false, texts.no_code);
      return std::unexpected(std::string(texts.no_code));
    }
    // The page goes out before the caller uses the code, which is why its text speaks of finishing
    // the connection.
    write_page(true, texts.success_message);
    // Members are initialised from left to right, so the code is copied out of the map before the
    // map is moved.
    return CallbackOutcome{code->second, std::move(query)};
  }
}

}  // namespace velmora::signin
