// Name resolution within the session's deadline: a lookup that never answers ends the session's
// opening at the deadline with the deadline's text.

#include "core/mailbox/tcp_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "core/mailbox/imap_session.h"

namespace velmora::mailbox {
namespace {

using Clock = std::chrono::steady_clock;

// A lookup that answers only once released (a resolver whose server never replies, until the test
// ends). It notes what it was asked.
class HeldLookup {
 public:
  AddressLookup lookup() {
    // The lambda holds the shared state rather than `this`, because the detached thread that runs
    // it may still be returning after the HeldLookup is gone.
    return [state = state_](const std::string& host, std::uint16_t port) -> AddressLookupResult {
      std::unique_lock lock(state->mutex);
      // Noted before the wait, so a test can check the question while the lookup is still held.
      state->asked = host + ":" + std::to_string(port);
      // Waiting gives up the mutex, which is what lets asked() and release() get in meanwhile.
      state->released.wait(lock, [&] { return state->free; });
      return std::unexpected(std::string("released"));
    };
  }
  std::string asked() const {
    const std::lock_guard lock(state_->mutex);
    return state_->asked;
  }
  // Lets every lookup answer (a test that fails releases them before waiting for its thread).
  void release() {
    const std::lock_guard lock(state_->mutex);
    state_->free = true;
    state_->released.notify_all();
  }
  // Without this the detached thread of a lookup that passed its deadline would stay blocked after
  // the test.
  ~HeldLookup() { release(); }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable released;
    bool free = false;
    std::string asked;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

SocketAddress loopback(std::uint16_t port) {
  SocketAddress address;
  auto* in = reinterpret_cast<sockaddr_in*>(&address.storage);
  in->sin_family = AF_INET;
  in->sin_port = htons(port);
  in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.length = sizeof(sockaddr_in);
  return address;
}

TEST(ResolveFirstAddress, AnswersAsTheLookupDoesOrWithTheDeadlineText) {
  struct Case {
    const char* name;
    AddressLookup lookup;
    AddressLookupResult expected;
  };
  // Declared ahead of the futures in the loop, so it is destroyed after them; its destructor alone
  // could not free a resolution that a future is still waiting for.
  HeldLookup held;
  const Case cases[] = {
      {"an address", [](const std::string&, std::uint16_t port) -> AddressLookupResult { return loopback(port); },
       loopback(993)},
      {"no address", [](const std::string&, std::uint16_t) -> AddressLookupResult { return std::nullopt; },
       std::nullopt},
      {"the resolver's error",
       [](const std::string&, std::uint16_t) -> AddressLookupResult {
         return std::unexpected(std::string("Name or service not known"));
       },
       std::unexpected(std::string("Name or service not known"))},
      {"no answer by the deadline", held.lookup(),
       std::unexpected(std::string("the IMAP session did not finish within 1 second"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so that time spent on earlier cases does not count. Here `at` ends
    // the wait, while `length` only supplies the "1 second" of the text.
    const SessionDeadline deadline{Clock::now() + std::chrono::seconds(1), std::chrono::seconds(1)};
    // Runs on another thread so that a hang becomes a test failure instead of stopping the test
    // program.
    auto answer = std::async(std::launch::async, [&] { return resolve_first_address("imap.example.test", 993, deadline, c.lookup); });
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      // The future from std::async waits for its task when destroyed, so leaving through FAIL
      // without releasing first would hang here.
      held.release();
      FAIL() << "the resolution hangs";
    }
    const AddressLookupResult got = answer.get();
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) {
      EXPECT_EQ(got.error(), c.expected.error());
      continue;
    }
    // The outer value says that the lookup succeeded, the inner one that it found an address: "no
    // address" passes the check above and is empty here.
    ASSERT_EQ(got->has_value(), c.expected->has_value());
    if (*got) {
      EXPECT_EQ((*got)->length, (*c.expected)->length);
      // Comparing raw bytes works because SocketAddress zeroes its storage, so the unused tail of
      // sockaddr_in matches as well.
      EXPECT_EQ(std::memcmp(&(*got)->storage, &(*c.expected)->storage, (*got)->length), 0);
    }
  }
  EXPECT_EQ(held.asked(), "imap.example.test:993");
}

// The opening of a session (as the scans and the connection test open theirs) with a host whose
// lookup never answers: it fails at the session's deadline, four times the 5 s limit.
TEST(ResolveFirstAddress, AHostWhoseLookupNeverAnswersEndsTheSessionAtItsDeadline) {
  HeldLookup held;
  ImapConfiguration configuration;
  // The spaces around the name are deliberate: the last check expects the lookup to be asked for
  // the trimmed host.
  configuration.host = "  imap.silent.example  ";
  configuration.port = 993;
  configuration.username = "sender@example.test";
  configuration.timeout_seconds = 0;  // runs with 5 s
  const auto start = Clock::now();
  auto opened = std::async(std::launch::async, [&] {
    return open_imap_session(configuration, "x", ConnectorOrder::after_connection, held.lookup());
  });
  // Well above the 20 s at which the opening should give up, so only a real hang gets here.
  if (opened.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    held.release();
    FAIL() << "the session's opening hangs";
  }
  const auto elapsed = Clock::now() - start;
  auto session = opened.get();
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(),
            "Could not resolve the IMAP server address: the IMAP session did not finish within 20 seconds");
  // Shows that the opening waited for its deadline rather than failing early with the same text;
  // 19 leaves a second of slack below 4 x 5 = 20.
  EXPECT_GE(elapsed, std::chrono::seconds(19));
  EXPECT_EQ(held.asked(), "imap.silent.example:993");
}

// A listener whose queue of connections is full drops further connection attempts unanswered.
class FullListener {
 public:
  // Binds to a port of the system's choosing with the smallest backlog, then connects to itself
  // without accepting until an attempt fails. When bind or listen fails it returns early with
  // full_ still false, which the test's first assertion catches.
  FullListener() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const SocketAddress any = loopback(0);
    if (::bind(listener_.fd(), reinterpret_cast<const sockaddr*>(&any.storage), any.length) != 0 ||
        ::listen(listener_.fd(), 0) != 0)
      return;
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listener_.fd(), reinterpret_cast<sockaddr*>(&bound), &length);
    // Converted back to host order because loopback applies htons itself.
    address_ = loopback(ntohs(bound.sin_port));
    // Fill the queue: attempts that complete stay unaccepted; the one that does not shows it full.
    for (int i = 0; i < 8; ++i) {
      // The 300 ms deadline comes before the 1 s limit passed below, so the unanswered attempt
      // that ends the loop costs about 0.3 s.
      const SessionDeadline soon{Clock::now() + std::chrono::milliseconds(300), std::chrono::seconds(1)};
      auto filler = connect_with_timeout(address_, std::chrono::seconds(1), soon);
      if (!filler) {
        full_ = true;
        break;
      }
      // Kept so that the connections filling the queue stay open as long as the listener does.
      fillers_.push_back(std::move(*filler));
    }
  }
  bool full() const { return full_; }
  const SocketAddress& address() const { return address_; }

 private:
  SocketHandle listener_;
  SocketAddress address_;
  std::vector<SocketHandle> fillers_;
  bool full_ = false;
};

TEST(ConnectWithTimeout, AnAttemptNobodyAnswersEndsAtTheSessionDeadlineWhenItComesFirst) {
  FullListener listener;
  ASSERT_TRUE(listener.full()) << "connection attempts to a full listener were answered";
  struct Case {
    const char* name;
    std::chrono::seconds limit;
    std::chrono::milliseconds session_left;
    std::string error;
  };
  // The first case has 0.5 s of session against a 30 s limit, the second a 1 s limit against 20 s
  // of session, so each bound wins once and must be named in the error.
  const Case cases[] = {
      {"the session's deadline first", std::chrono::seconds(30), std::chrono::milliseconds(500),
       "the IMAP session did not finish within 20 seconds"},
      {"the attempt's own limit first", std::chrono::seconds(1), std::chrono::milliseconds(20000),
       "the connection attempt timed out after 1 second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The length is a fixed 20 s used only for the text; the first case ends after half a second
    // and still reports 20 seconds.
    const SessionDeadline deadline{Clock::now() + c.session_left, std::chrono::seconds(20)};
    auto attempt = std::async(std::launch::async, [&] { return connect_with_timeout(listener.address(), c.limit, deadline); });
    // 15 s lies above both expected ends (0.5 s and 1 s) and below the later bound of each case
    // (30 s and 20 s), so an attempt that waits for the wrong one fails here.
    ASSERT_EQ(attempt.wait_for(std::chrono::seconds(15)), std::future_status::ready) << "the attempt outlives both";
    auto socket = attempt.get();
    ASSERT_FALSE(socket);
    EXPECT_EQ(socket.error(), c.error);
  }
}

}  // namespace
}  // namespace velmora::mailbox
