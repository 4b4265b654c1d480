#pragma once
// The loopback side of a sign-in: a listener on 127.0.0.1, the reading of the one HTTP request the
// browser sends after the provider's redirect, and the wait that decides the sign-in from it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "core/signin/oauth_result_page.h"
#include "core/platform/unique_fd.h"

namespace velmora::signin {

using platform::UniqueFd;

using CallbackQuery = std::map<std::string, std::string>;

class LoopbackListener {
 public:
  // Binds 127.0.0.1:`port` (0: a free port the system picks) and listens. Error: the system's text.
  static std::expected<LoopbackListener, std::string> bind(std::uint16_t port);
  // The bound port. Error: the system's text.
  std::expected<std::uint16_t, std::string> port() const;
  int fd() const { return socket_.get(); }

 private:
  explicit LoopbackListener(UniqueFd socket) : socket_(std::move(socket)) {}
  UniqueFd socket_;
};

// Decodes application/x-www-form-urlencoded text: "+" is a space, percent escapes are decoded,
// invalid UTF-8 becomes U+FFFD, and a repeated key keeps its last value.
CallbackQuery parse_form_query(std::string_view query);

struct CallbackRequest {
  std::string path;  // the target's path, percent escapes kept ("/" for the redirect address)
  CallbackQuery query;
};

// Reads one HTTP request (up to the first blank line or the peer's close, at most 32 KiB of
// header) from an accepted connection and returns the path and query of its target. Never writes.
std::expected<CallbackRequest, std::string> read_callback_request(
    int connection, std::chrono::milliseconds read_timeout = std::chrono::seconds(10));

// The query of the request read_callback_request reads.
std::expected<CallbackQuery, std::string> parse_http_query(int connection,
                                                           std::chrono::milliseconds read_timeout = std::chrono::seconds(10));

// The path of every flow's redirect address ("http://127.0.0.1:PORT" or "http://localhost:PORT").
inline constexpr std::string_view kCallbackPath = "/";

// One provider's texts of the wait ("{}" stands where a detail is appended or inserted).
struct CallbackTexts {
  std::string_view configure_failed;  // listener cannot be made non-blocking: + system text
  std::string_view accept_failed;     // + system text
  std::string_view timed_out;
  std::string_view not_completed;     // + the provider's error description
  std::string_view no_state;        // at the deadline, when callbacks without state came
  std::string_view state_mismatch;  // at the deadline, when callbacks with another state came
  std::string_view no_code;
  std::string_view success_message;
  bool page_when_code_missing = false;  // Zoho answers a callback without code with a page
  void (*write_page)(int connection, bool success, std::string_view message) = nullptr;
};

extern const CallbackTexts kGoogleCallbackTexts;
extern const CallbackTexts kMicrosoftCallbackTexts;
extern const CallbackTexts kZohoCallbackTexts;

struct CallbackWaitLimits {
  std::chrono::milliseconds wait = std::chrono::minutes(5);          // from the start of the wait
  std::chrono::milliseconds read_timeout = std::chrono::seconds(10);  // per read of the request
};

struct CallbackOutcome {
  std::string code;
  CallbackQuery query;  // the whole query (Zoho reads its data centre from it)
};

// Waits for the provider's redirect on the listener and decides the sign-in from it. A connection
// counts only when its request is for the callback path and carries the expected state; anything
// else (a port probe, the browser's site icon, a stray or forged callback, an error without state)
// is answered or closed and the wait goes on, until the right callback or the deadline. At the
// deadline, the error says why the last callback on the path was not taken, if one came. The
// listener and every connection are closed on return.
std::expected<CallbackOutcome, std::string> wait_for_callback(LoopbackListener listener, std::string_view expected_state,
                                                              const CallbackTexts& texts,
                                                              const CallbackWaitLimits& limits);

}  // namespace velmora::signin
