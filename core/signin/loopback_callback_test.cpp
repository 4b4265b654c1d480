/*
 * Runs the callback code over real sockets. The parsing tests write raw requests into a socket
 * pair and read them with parse_http_query, without a listener. The wait tests bind a free
 * loopback port, play the browser on a second thread and compare both the outcome and the bytes
 * the browser got back. The port has to be read before the listener is moved into
 * wait_for_callback, and the browser thread joined before its page is looked at. The last test
 * compares the result page byte for byte.
 */
#include "core/signin/loopback_callback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace velmora::signin {
namespace {

using namespace std::chrono_literals;

// A connected pair of stream sockets: the test writes on `peer`, the code reads `accepted`.
struct SocketPair {
  UniqueFd peer;
  UniqueFd accepted;
  // If socketpair fails, both ends keep their default value and the first send reports the
  // failure.
  SocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      peer = UniqueFd(fds[0]);
      accepted = UniqueFd(fds[1]);
    }
  }
  // A failed ASSERT leaves only this function, not the test that called it. It compiles here
  // because the function returns void.
  void send(const std::string& bytes) { ASSERT_EQ(::send(peer.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
  // The reader still receives the bytes already sent, and only then the end of the stream.
  void close_peer() { peer.reset(); }
};

// Returns as soon as the kernel has queued the connection, so a test may call it before anything
// accepts. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
UniqueFd connect_to(std::uint16_t port) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return socket;
}

std::string read_all(int fd) {
  // Keeps a test from hanging if the other side never closes the connection.
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // The end of the stream, the time-out and a reset all end the reading, and what came before is
    // kept.
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// Covers what the parser accepts: the decoding rules, any method or path, a missing query, and a
// request ended by the peer's close instead of a blank line.
TEST(ParseHttpQuery, DecodesTheTargetOfCompleteRequests) {
  struct Case {
    std::string name;
    std::vector<std::string> pieces;  // sent one after another
    bool close_after = false;
    CallbackQuery expected;
  };
  // In the form decoding case the second "state" replaces the first, while "empty=" and "flag"
  // both give an empty value. In the last case %FF is not valid UTF-8 and becomes U+FFFD, and %41
  // after it is still decoded to "A".
  const std::vector<Case> cases = {
      {"one piece", {"GET /?state=s&code=c HTTP/1.1\r\nHost: x\r\n\r\n"}, false, {{"state", "s"}, {"code", "c"}}},
      {"pieces are assembled", {"GET /?stat", "e=s&code=c HTTP/1.1\r\n", "Host: x\r\n\r\n"}, false,
       {{"state", "s"}, {"code", "c"}}},
      {"a request line then the peer closes", {"GET /?state=s&code=c HTTP/1.1\r\n"}, true,
       {{"state", "s"}, {"code", "c"}}},
      {"form decoding", {"GET /?code=a%20b+c&state=1&state=2&empty=&flag HTTP/1.1\r\n\r\n"}, false,
       {{"code", "a b c"}, {"state", "2"}, {"empty", ""}, {"flag", ""}}},
      {"any method and path", {"POST /oauth/callback/x?state=s&code=c HTTP/1.0\r\n\r\n"}, false,
       {{"state", "s"}, {"code", "c"}}},
      {"no query", {"GET /favicon.ico HTTP/1.1\r\n\r\n"}, false, {}},
      {"invalid UTF-8 is replaced", {"GET /?code=%FF%41 HTTP/1.1\r\n\r\n"}, false, {{"code", "\xEF\xBF\xBD" "A"}}},
  };
  for (const auto& c : cases) {
    SocketPair pair;
    // Writing everything before reading works on one thread because the socket's buffer holds
    // these short requests.
    for (const auto& piece : c.pieces) pair.send(piece);
    // Without the close, the request that has no blank line would run into the read time-out
    // instead of being parsed.
    if (c.close_after) pair.close_peer();
    auto query = parse_http_query(pair.accepted.get(), 2s);
    ASSERT_TRUE(query.has_value()) << c.name << ": " << query.error();
    EXPECT_EQ(*query, c.expected) << c.name;
  }
}

// Each case stops the reader at a different exit and pins the exact text of that error.
TEST(ParseHttpQuery, ReportsRequestsThatCannotBeRead) {
  struct Case {
    std::string name;
    std::string bytes;
    bool close_after;
    std::string error;
  };
  // The header case sends 32,768 bytes, which is 16 full reads of 2,048, and reaches the limit
  // with no blank line. The stalled case sends 13 bytes and leaves the peer open, so the following
  // recv times out.
  const std::vector<Case> cases = {
      {"nothing sent", "", true, "Google OAuth callback did not contain an HTTP request."},
      {"method only", "GET\r\n\r\n", false, "Google OAuth callback did not contain a request target."},
      {"header without end", std::string(32768, 'a'), false,
       "Google OAuth callback request exceeded the allowed header size."},
      {"stalled browser", "GET /?state=s", false,
       "Google OAuth callback was received, but the browser did not finish sending the request in time."},
  };
  for (const auto& c : cases) {
    SocketPair pair;
    if (!c.bytes.empty()) pair.send(c.bytes);
    if (c.close_after) pair.close_peer();
    // The short time-out bounds the stalled case, which has to wait it out in full.
    auto query = parse_http_query(pair.accepted.get(), 300ms);
    ASSERT_FALSE(query.has_value()) << c.name;
    EXPECT_EQ(query.error(), c.error) << c.name;
  }
}

// Guards the order of the two checks in the reader: the search for the blank line has to come
// before the size limit.
TEST(ParseHttpQuery, AcceptsALongRequestWhoseBlankLineArrivesInTheReadThatPassesTheLimit) {
  SocketPair pair;
  std::string request = "GET /?state=s&code=c HTTP/1.1\r\nX-Filler: ";
  // The text so far is 41 bytes, so the filler is 32,772 - 41 - 4 = 32,727 bytes and the blank
  // line takes up the last four.
  request += std::string(32772 - request.size() - 4, 'f');
  request += "\r\n\r\n";  // 32,772 bytes
  std::expected<CallbackQuery, std::string> query;
  // Reads on its own thread, so that the first ten bytes can be taken before the rest is sent.
  std::thread reader([&] { query = parse_http_query(pair.accepted.get(), 2s); });
  // The first 10 bytes arrive alone, so the reads of 2,048 bytes end at 10 + 2,048 k: the one that
  // passes 32,768 bytes (ending at 32,778) holds the whole blank line.
  pair.send(request.substr(0, 10));
  // Gives the reader time to take the ten bytes as a read of their own, well within its time-out
  // of two seconds.
  std::this_thread::sleep_for(200ms);
  // Fifteen full reads bring the total to 10 + 30,720 = 30,730 bytes, still under the limit. The
  // next one adds the remaining 2,042, passes the limit and completes the blank line at once.
  pair.send(request.substr(10));
  // The join also makes the reader's write to the result visible to this thread.
  reader.join();
  ASSERT_TRUE(query.has_value()) << query.error();
  EXPECT_EQ(query->at("code"), "c");
}

TEST(ParseHttpQuery, ReportsATargetThatIsNotAUrl) {
  SocketPair pair;
  pair.send("GET @@@:@@/?x HTTP/1.1\r\n\r\n");
  auto query = parse_http_query(pair.accepted.get(), 2s);
  ASSERT_FALSE(query.has_value());
  // Compares the prefix alone, since the rest of the message is libcurl's own wording.
  EXPECT_TRUE(query.error().starts_with("Google OAuth callback URL was invalid: ")) << query.error();
}

struct WaitCase {
  std::string name;
  const CallbackTexts* texts;
  std::string request;  // empty: connect and close
  std::string error;    // empty: success
  std::string page_title;  // empty: no page is written
  std::string page_text;   // a piece of the page
};

// Sends `request` on a new connection to port and returns what the listener answered.
std::thread browse(std::uint16_t port, const std::string& request, std::string& page) {
  // Copies the port and the request, but writes the answer through a reference: the caller's
  // string must outlive the thread and may be read only after the join.
  return std::thread([port, request, &page] {
    UniqueFd socket = connect_to(port);
    // For an empty request only the sending side is shut down, so the listener sees the end of the
    // stream while an answer could still be read.
    if (!request.empty()) ::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL);
    else ::shutdown(socket.get(), SHUT_WR);
    page = read_all(socket.get());
  });
}

// The callbacks here all carry the expected state, so the first one ends the wait, either with the
// code or with the provider's error.
TEST(WaitForCallback, DecidesTheSignInFromTheCallbackWithTheExpectedState) {
  // In the provider error case the script tag is returned unescaped in the error text but escaped
  // in the page. The two cases without a code differ only in the provider's table, and show that
  // Zoho writes a page where Google just closes the connection.
  const std::vector<WaitCase> cases = {
      {"success", &kGoogleCallbackTexts, "GET /?state=expected&code=the-code HTTP/1.1\r\n\r\n", "", "Gmail connected",
       "Google authorization was received securely. Velmora is finishing the connection."},
      {"success, any method", &kZohoCallbackTexts, "POST /?code=the-code&state=expected HTTP/1.1\r\n\r\n", "",
       "Zoho connected", "Zoho authorization was received securely."},
      {"provider error", &kMicrosoftCallbackTexts,
       "GET /?error=access_denied&error_description=%3Cscript%3Ealert(1)%3C%2Fscript%3E&state=expected HTTP/1.1\r\n\r\n",
       "Microsoft authorization was not completed: <script>alert(1)</script>", "Connection was not completed",
       "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>"},
      {"error without description", &kGoogleCallbackTexts, "GET /?error=access_denied&state=expected HTTP/1.1\r\n\r\n",
       "Google authorization was not completed: access_denied", "Connection was not completed", "<p>access_denied</p>"},
      {"no code: Google writes no page", &kGoogleCallbackTexts, "GET /?state=expected HTTP/1.1\r\n\r\n",
       "Google OAuth callback did not contain an authorization code.", "", ""},
      {"no code: Zoho writes a page", &kZohoCallbackTexts, "GET /?state=expected HTTP/1.1\r\n\r\n",
       "Zoho OAuth callback did not contain an authorization code.", "Connection was not completed",
       "<p>Zoho OAuth callback did not contain an authorization code.</p>"},
  };
  for (const auto& c : cases) {
    auto listener = LoopbackListener::bind(0);
    ASSERT_TRUE(listener.has_value()) << listener.error();
    std::string page;
    // The port is read here, before the next line moves the listener away. The listener already
    // queues connections, so it does not matter which thread gets ahead.
    std::thread browser = browse(*listener->port(), c.request, page);
    // The limits are five seconds for the whole wait and two for each read, in the order of the
    // struct's fields.
    auto outcome = wait_for_callback(std::move(*listener), "expected", *c.texts, {5s, 2s});
    // Joined before the assertions, because a failed ASSERT leaves the test and destroying a
    // joinable thread ends the process.
    browser.join();
    if (c.error.empty()) {
      ASSERT_TRUE(outcome.has_value()) << c.name << ": " << outcome.error();
      EXPECT_EQ(outcome->code, "the-code") << c.name;
      // Shows that the whole query is handed on, not just the code.
      EXPECT_EQ(outcome->query.at("state"), "expected") << c.name;
    } else {
      ASSERT_FALSE(outcome.has_value()) << c.name;
      EXPECT_EQ(outcome.error(), c.error) << c.name;
    }
    if (c.page_title.empty()) {
      EXPECT_EQ(page, "") << c.name;
    } else {
      // The status is 200 for failures too; the title and the text tell them apart.
      EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\n")) << c.name;
      EXPECT_NE(page.find("<title>" + c.page_title + "</title>"), std::string::npos) << c.name;
      EXPECT_NE(page.find(c.page_text), std::string::npos) << c.name << "\n" << page;
    }
  }
}

// Whatever reaches the listener before the provider's redirect, the wait takes the redirect that
// follows; without one it ends at its deadline, saying why the last callback was not taken.
TEST(WaitForCallback, IgnoresEveryOtherRequestAndKeepsWaiting) {
  struct StrayCase {
    std::string name;
    std::string request;       // empty: connect and close (a port probe)
    // Compared as a piece of the answer, except that an empty value demands no answer at all.
    std::string answer;        // a piece of what the stray request is answered ("" for nothing)
    std::string deadline_error;
  };
  const std::string timed_out = "Google authorization timed out after five minutes.";
  // The two cases on other paths carry the right state and a code, so only the path check can turn
  // them away, and they leave the plain time-out text. A missing or different state on the right
  // path changes the text at the deadline.
  const std::vector<StrayCase> cases = {
      {"a port probe", "", "", timed_out},
      {"a request that is not HTTP", "\r\n\r\n", "", timed_out},
      {"the site icon carrying the right state and a code", "GET /favicon.ico?state=expected&code=stolen HTTP/1.1\r\n\r\n",
       "HTTP/1.1 404 Not Found", timed_out},
      {"another path", "GET /callback/?state=expected&code=stolen HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", timed_out},
      {"an error without state", "GET /?error=access_denied HTTP/1.1\r\n\r\n", "",
       "Google OAuth callback did not contain state."},
      {"an error with another state", "GET /?error=access_denied&state=forged HTTP/1.1\r\n\r\n",
       "The authorization state did not match.", "Google OAuth state verification failed."},
      {"a code with another state", "GET /?state=forged&code=stolen HTTP/1.1\r\n\r\n",
       "The authorization state did not match.", "Google OAuth state verification failed."},
      {"a state differing only in letter case", "GET /?state=EXPECTED&code=stolen HTTP/1.1\r\n\r\n",
       "The authorization state did not match.", "Google OAuth state verification failed."},
  };
  for (const auto& c : cases) {
    // The same stray request runs twice: once to see that the redirect after it is still taken,
    // once to see which error the deadline gives.
    for (const bool redirect_follows : {true, false}) {
      SCOPED_TRACE(c.name + (redirect_follows ? ", then the redirect" : ", then nothing"));
      auto listener = LoopbackListener::bind(0);
      ASSERT_TRUE(listener.has_value()) << listener.error();
      const auto port = *listener->port();
      std::string stray_answer;
      std::string page;
      // The stray exchange is joined first. Its read ends when the listener closes that
      // connection, so the redirect always comes second.
      std::thread browser([&] {
        browse(port, c.request, stray_answer).join();
        if (redirect_follows) browse(port, "GET /?state=expected&code=the-code HTTP/1.1\r\n\r\n", page).join();
      });
      // Without a redirect the wait runs its full second, so the eight cases take at least eight
      // seconds together. With one, the ten seconds are just an upper bound.
      auto outcome = wait_for_callback(std::move(*listener), "expected", kGoogleCallbackTexts,
                                       {redirect_follows ? 10s : 1s, 2s});
      browser.join();
      if (c.answer.empty()) {
        EXPECT_EQ(stray_answer, "");
      } else {
        EXPECT_NE(stray_answer.find(c.answer), std::string::npos) << stray_answer;
      }
      if (redirect_follows) {
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        // The stray requests that have a code carry "stolen", so this also shows which request the
        // code came from.
        EXPECT_EQ(outcome->code, "the-code");
        EXPECT_NE(page.find("<title>Gmail connected</title>"), std::string::npos);
      } else {
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), c.deadline_error);
      }
    }
  }
}

TEST(WaitForCallback, ClosesTheListenerWhenItReturns) {
  auto listener = LoopbackListener::bind(0);
  ASSERT_TRUE(listener.has_value());
  // Kept because the listener is moved into the wait, and the same port is needed again
  // afterwards.
  const auto port = *listener->port();
  auto outcome = wait_for_callback(std::move(*listener), "s", kGoogleCallbackTexts, {100ms, 1s});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "Google authorization timed out after five minutes.");
  // Nobody listens any more: the port can be bound again.
  auto again = LoopbackListener::bind(port);
  EXPECT_TRUE(again.has_value()) << again.error();
}

// Pins the order inside the wait: accept first, and look at the clock only when nothing is queued.
TEST(WaitForCallback, TakesAConnectionThatIsAlreadyWaitingAtTheDeadline) {
  auto listener = LoopbackListener::bind(0);
  ASSERT_TRUE(listener.has_value());
  // The connection and its request sit in the kernel's queue before the wait begins.
  UniqueFd socket = connect_to(*listener->port());
  const std::string request = "GET /?state=s&code=early HTTP/1.1\r\n\r\n";
  ::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL);
  // With a wait of 0 ms the deadline has passed from the start, so a clock check ahead of accept
  // would make this fail.
  auto outcome = wait_for_callback(std::move(*listener), "s", kMicrosoftCallbackTexts, {0ms, 1s});
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(outcome->code, "early");
  // The page can be read after the wait has returned, since the bytes sent before the close stay
  // in this socket's buffer.
  EXPECT_NE(read_all(socket.get()).find("<title>Microsoft connected</title>"), std::string::npos);
}

// The first listener stays alive during the second bind, which shows that SO_REUSEADDR does not
// let two listeners share a port.
TEST(LoopbackListener, ABoundPortCannotBeBoundTwice) {
  auto first = LoopbackListener::bind(0);
  ASSERT_TRUE(first.has_value());
  auto second = LoopbackListener::bind(*first->port());
  ASSERT_FALSE(second.has_value());
  // This is the system's own text for EADDRINUSE, passed on without a prefix.
  EXPECT_EQ(second.error(), "Address already in use");
}

TEST(ResultPage, IsOneCompleteResponseWithTheProviderStyle) {
  // The message holds an ampersand and quotes, so the comparison below also covers escaping inside
  // the page.
  const std::string response = oauth_result_response(kZohoPageStyle, true, "Done & \"dusted\"");
  const std::string page =
      "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><title>Zoho connected</title><style>body{font-family:-apple-system,"
      "BlinkMacSystemFont,Segoe UI,sans-serif;background:#f6f2ed;color:#26201f;display:grid;place-items:center;"
      "min-height:100vh;margin:0}main{max-width:620px;background:white;border:1px solid #e7dfd8;border-radius:18px;"
      "padding:32px;box-shadow:0 20px 50px rgba(66,18,20,.1)}h1{margin-top:0;color:#e42527}p{line-height:1.6}small{"
      "color:#8c817e}</style></head><body><main><h1>Zoho connected</h1><p>Done &amp; &quot;dusted&quot;</p><small>You "
      "may close this browser tab and return to Velmora.</small></main></body></html>";
  // Content-Length counts the bytes of the body after escaping; a wrong count could make the
  // browser cut the page short or wait for more.
  EXPECT_EQ(response, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                          std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
  EXPECT_NE(oauth_result_response(kGooglePageStyle, false, "x").find("color:#6f1d1b}"), std::string::npos);
  EXPECT_NE(oauth_result_response(kMicrosoftPageStyle, false, "x").find("<h1>Connection was not completed</h1>"),
            std::string::npos);
  // The ampersands that the escaping itself adds must not be escaped again: "<" becomes "&lt;",
  // not "&amp;lt;".
  EXPECT_EQ(escape_html("<a href='x'>&</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&lt;/a&gt;");
}

}  // namespace
}  // namespace velmora::signin
