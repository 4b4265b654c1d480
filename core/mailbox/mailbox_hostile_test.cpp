// Both scans against a hostile or broken IMAP server (tests/peers/hostile_imap.py on loopback,
// started once by this binary): a server that trickles, floods, announces a huge literal or
// closes in the middle of one neither hangs a scan nor fills the memory of the process.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <string>
#include <thread>

#include "core/mailbox/bounce_scan.h"
#include "core/mailbox/imap_connection_test.h"
#include "core/mailbox/recent_messages.h"
#include "core/mailbox/reply_scan.h"

extern char** environ;

namespace velmora::mailbox {
namespace {

namespace fs = std::filesystem;

class HostilePeer : public ::testing::Environment {
 public:
  static inline fs::path dir;
  static inline std::uint16_t port = 0;
  static inline pid_t pid = -1;

  void SetUp() override {
    char pattern[] = "/tmp/velmora-hostile-imap-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    const std::string peers = std::string(VELMORA_SOURCE_DIR) + "/tests/peers";
    ASSERT_EQ(std::system(("bash '" + peers + "/test-ca.sh' '" + (dir / "pki").string() + "'").c_str()), 0);
    ::setenv("VELMORA_TEST_CA_FILE", (dir / "pki/ca.crt").c_str(), 1);

    const std::string script = peers + "/hostile_imap.py";
    const std::string cert = (dir / "pki/server.crt").string(), key = (dir / "pki/server.key").string();
    const std::string port_file = (dir / "port").string();
    const char* argv[] = {"/usr/bin/python3", script.c_str(), "--cert", cert.c_str(), "--key", key.c_str(),
                          "--port-file", port_file.c_str(), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    for (int i = 0; i < 200 && !fs::exists(port_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(port_file);
    int value = 0;
    in >> value;
    ASSERT_GT(value, 0) << "the hostile IMAP peer did not start";
    port = static_cast<std::uint16_t>(value);
  }

  void TearDown() override {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

[[maybe_unused]] ::testing::Environment* const peer = ::testing::AddGlobalTestEnvironment(new HostilePeer);

// The peer's behaviour is chosen by the user name.
ImapConfiguration config(const std::string& mode, std::uint64_t timeout_seconds = 5) {
  ImapConfiguration c;
  c.host = "127.0.0.1";
  c.port = HostilePeer::port;
  c.username = mode + "@hostile.test";
  c.timeout_seconds = timeout_seconds;
  return c;
}

// The process's peak resident memory in KiB (VmHWM), and its reset to the current size.
long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

TEST(HostileImapPeer, ATrickleEndsAtTheSessionDeadline) {
  // One byte every 2 s beats the per-read limit of 5 s for ever; the session's deadline (four
  // times that limit) ends the scan, and the connection test, whichever step the trickle holds.
  const auto start = std::chrono::steady_clock::now();
  auto scan = std::async(std::launch::async, [] { return run_bounce_scan(config("trickle-2"), "x", 50); });
  auto test = std::async(std::launch::async, [] { return run_imap_connection_test(config("trickle-login-2"), "x"); });
  ASSERT_EQ(scan.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the scan hangs";
  ASSERT_EQ(test.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the connection test hangs";
  const auto elapsed = std::chrono::steady_clock::now() - start;
  auto scanned = scan.get();
  auto tested = test.get();
  ASSERT_FALSE(scanned);
  EXPECT_EQ(scanned.error(), "Could not read recent mailbox messages: the IMAP session did not finish within 20 seconds");
  ASSERT_FALSE(tested);
  EXPECT_EQ(tested.error(), "IMAP authentication failed: the IMAP session did not finish within 20 seconds");
  EXPECT_GE(elapsed, std::chrono::seconds(19));
  EXPECT_LT(elapsed, std::chrono::seconds(25));
}

TEST(HostileImapPeer, BrokenAnswersEndTheScanWithAClearError) {
  struct Case {
    const char* mode;
    std::string error;
  };
  const Case cases[] = {
      // 1,500 responses of 1 MiB to a FETCH of 50 messages.
      {"flood-1500-1048576", "Could not read recent mailbox messages: the IMAP server sent more messages than were asked for"},
      {"huge-literal", "Could not read recent mailbox messages: the IMAP server announced a literal larger than 134217728 bytes"},
      {"close-mid-literal",
       "Could not read recent mailbox messages: the IMAP server closed the connection in the middle of a literal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    reset_peak_resident();
    const long before = peak_resident_kib();
    // Together, as a sync runs them.
    auto bounce_scan = std::async(std::launch::async, [&] { return run_bounce_scan(config(c.mode), "x", 50); });
    auto reply_scan = std::async(std::launch::async, [&] { return run_reply_scan(config(c.mode), "x", 50); });
    auto bounces = bounce_scan.get();
    auto replies = reply_scan.get();
    ASSERT_FALSE(bounces);
    ASSERT_FALSE(replies);
    EXPECT_EQ(bounces.error(), c.error);
    EXPECT_EQ(replies.error(), c.error);
    EXPECT_LT(peak_resident_kib() - before, 64 * 1024) << "KiB of peak memory grew during the scans";
  }
}

TEST(HostileImapPeer, ScansDoNotWaitForTheAnswerToLogout) {
  // The peer never answers LOGOUT and keeps the connection open: a scan that waited for the answer
  // would end only at the per-read limit (5 s), with the same result.
  const auto start = std::chrono::steady_clock::now();
  auto bounces = run_bounce_scan(config("mute-logout"), "x", 50);
  auto replies = run_reply_scan(config("mute-logout"), "x", 50);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(bounces) << bounces.error();
  ASSERT_TRUE(replies) << replies.error();
  EXPECT_EQ(bounces->scanned_messages, 1u);
  EXPECT_EQ(replies->scanned_messages, 1u);
  ASSERT_EQ(replies->reply_events.size(), 1u);
  EXPECT_EQ(replies->reply_events[0].sender_email, "flood1@hostile.test");
  EXPECT_LT(elapsed, std::chrono::seconds(4));
}

TEST(HostileImapPeer, LargeMessagesAreHeldOneAtATime) {
  // Windows of large messages, each asked for by both scans of a sync together: read once, never
  // held together, and what the scans make of each message (its text, its parsed parts and
  // headers) bounded whatever its size and layout. The sync's peak memory stays within the largest
  // message and 64 MiB.
  struct Case {
    std::uint32_t messages;
    std::size_t message_bytes;
    const char* layout;  // one text part ("big"), tiny parts ("parts"), or a header block of that size
  };
  const Case cases[] = {
      {40, std::size_t{8} << 20, "big"},
      {12, std::size_t{32} << 20, "big"},
      {2, std::size_t{128} << 20, "big"},  // the largest literal a response may carry
      {2, std::size_t{32} << 20, "parts"},
      {2, std::size_t{32} << 20, "headers"},
  };
  for (const auto& c : cases) {
    const std::string mode =
        "exists-" + std::to_string(c.messages) + "-" + c.layout + "-" + std::to_string(c.message_bytes);
    SCOPED_TRACE(mode);
    reset_peak_resident();
    const long before = peak_resident_kib();
    auto bounce_scan = std::async(std::launch::async, [&] { return run_bounce_scan(config(mode, 30), "x", 50); });
    auto reply_scan = std::async(std::launch::async, [&] { return run_reply_scan(config(mode, 30), "x", 50); });
    auto bounces = bounce_scan.get();
    auto replies = reply_scan.get();
    const long grown = peak_resident_kib() - before;
    std::cout << "[ peak     ] " << mode << ": " << grown << " KiB\n";
    ASSERT_TRUE(bounces) << bounces.error();
    ASSERT_TRUE(replies) << replies.error();
    EXPECT_EQ(bounces->scanned_messages, c.messages);
    EXPECT_EQ(replies->scanned_messages, c.messages);
    EXPECT_TRUE(bounces->bounce_events.empty());
    ASSERT_EQ(replies->reply_events.size(), c.messages);
    EXPECT_EQ(replies->reply_events.back().sender_email, "flood" + std::to_string(c.messages) + "@hostile.test");
    EXPECT_LT(grown, static_cast<long>(c.message_bytes / 1024) + 64 * 1024) << "KiB of peak memory grew during the scans";
  }
}

TEST(HostileImapPeer, AReadSharedByTheTwoScansWaitsWhileTheOtherHoldsMessages) {
  // The second read of the same window joins the first, as the reply scan joins the bounce scan of
  // a sync. While the joined read keeps its first message, the first read goes on only as far as
  // the held allowance covers: the messages the other has not let go are not copied for it
  // without end. The peer answers the FETCH 1 s late, so the second read joins the first.
  constexpr std::size_t message_bytes = (1 << 20) - 100;  // the peer's messages are whole lines of at most 1 MiB
  const ImapConfiguration window = config("exists-40-big-1048576-late", 30);
  std::atomic<unsigned> first_seen{0}, second_seen{0};
  std::mutex mutex;
  std::condition_variable changed;
  bool let_go = false;

  auto first = std::async(std::launch::async, [&] {
    return read_recent_messages(window, "x", 50, [&](RecentMessage&) { ++first_seen; });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto second = std::async(std::launch::async, [&] {
    return read_recent_messages(window, "x", 50, [&](RecentMessage&) {
      if (second_seen++ > 0) return;
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return let_go; });
    });
  });

  for (int i = 0; i < 200 && second_seen == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(second_seen, 1u) << "the second read did not join the first";
  std::this_thread::sleep_for(std::chrono::seconds(2));  // time enough to read the whole window
  EXPECT_LE(first_seen, held_bytes_allowance / message_bytes + 1) << "messages read while the other held them";
  {
    std::lock_guard lock(mutex);
    let_go = true;
  }
  changed.notify_all();

  auto first_outcome = first.get();
  auto second_outcome = second.get();
  ASSERT_TRUE(first_outcome) << first_outcome.error();
  ASSERT_TRUE(second_outcome) << second_outcome.error();
  EXPECT_EQ(first_seen, 40u);
  EXPECT_EQ(second_seen, 40u);
}

}  // namespace
}  // namespace velmora::mailbox
