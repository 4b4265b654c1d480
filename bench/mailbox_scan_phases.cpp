// Where a mailbox scan's time goes: the steps of one session (resolution, TCP, TLS connector, TLS
// handshake, greeting, LOGIN, EXAMINE, FETCH with the scan's rules run on worker threads as the
// messages arrive, LOGOUT sent, the rules' work left once the FETCH is answered, close) timed one by one on the wall clock and on the CPU clock of
// the session's thread (the workers' CPU time is not in it), for one bounce scan alone and for a
// bounce and a reply scan side by side, as a sync runs them. The steps are those of
// open_imap_session and read_recent_messages, called piece by piece; outside the FETCH, the wall
// time a step takes beyond its CPU time is mostly the server's.
//   mailbox_scan_phases PORT [ROUNDS [RULES]]   (RULES 0: the fetch without the rules;
//                                                VELMORA_TEST_CA_FILE must name the peer's CA)

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "core/mailbox/bounce_scan.h"
#include "core/mailbox/imap_client.h"
#include "core/mailbox/message_workers.h"
#include "core/mailbox/recent_messages.h"
#include "core/mailbox/reply_scan.h"
#include "core/mailbox/tcp_socket.h"
#include "core/mailbox/tls_connection.h"

using namespace velmora::mailbox;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* step_names[] = {"resolve", "connect", "connector",  "tls handshake", "greeting", "login",
                                      "examine", "fetch",   "logout",     "rules left",    "close",    "total"};
constexpr int steps = sizeof step_names / sizeof step_names[0];
constexpr std::chrono::seconds limit{30};

struct Times {
  double wall[steps] = {};
  double cpu[steps] = {};
};

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "mailbox_scan_phases: %s\n", text.c_str());
  std::exit(1);
}

enum class Scan { bounces, replies };

Times one_session(std::uint16_t port, Scan scan, bool rules) {
  Times times;
  const auto wall_start = Clock::now();
  const double cpu_start = thread_cpu_ms();
  auto wall_mark = wall_start;
  double cpu_mark = cpu_start;
  int step = 0;
  auto mark = [&] {
    const auto wall_now = Clock::now();
    const double cpu_now = thread_cpu_ms();
    times.wall[step] = std::chrono::duration<double, std::milli>(wall_now - wall_mark).count();
    times.cpu[step] = cpu_now - cpu_mark;
    wall_mark = wall_now;
    cpu_mark = cpu_now;
    ++step;
  };

  const SessionDeadline deadline{Clock::now() + 4 * limit, 4 * limit};
  auto address = resolve_first_address("127.0.0.1", port, deadline);
  if (!address || !*address) fail("cannot resolve 127.0.0.1");
  mark();
  auto socket = connect_with_timeout(**address, limit, deadline);
  if (!socket) fail(socket.error());
  if (!set_read_timeout(*socket, limit) || !set_write_timeout(*socket, limit)) fail("cannot set the time limits");
  mark();
  auto connector = TlsConnector::shared();
  if (!connector) fail(connector.error());
  mark();
  auto connection = TlsConnection::establish(*connector, std::move(*socket), "127.0.0.1", limit, deadline);
  if (!connection) fail(connection.error());
  mark();
  {
    ImapClient client(**connection);
    if (auto greeting = client.read_greeting(); !greeting) fail(greeting.error());
    mark();
    if (auto login = client.login("bulk@example.test", "bulk-pass"); !login) fail(login.error());
    mark();
    auto exists = client.examine("INBOX");
    if (!exists) fail(exists.error());
    mark();
    const std::string own = "bulk@example.test";
    // As the scans run them: the rules on worker threads while the answer streams in.
    MessageWorkers<bool> workers([&](std::uint32_t uid, std::string_view raw) -> std::optional<bool> {
      if (scan == Scan::bounces) return read_bounce_event(uid, raw, own).has_value();
      return read_reply_event(uid, raw, own).has_value();
    });
    auto fetched = client.fetch(newest_range(*exists, 50), "(UID RFC822)", 50, [&](FetchedMessage& message) {
      if (!rules || !message.uid || !message.rfc822) return;
      workers.add(*message.uid, std::move(*message.rfc822));
    });
    if (!fetched) fail(fetched.error());
    mark();
    (void)client.send_logout();
    mark();
    (void)workers.finish();  // the work still queued when the FETCH's answer was complete
    mark();
  }
  connection->reset();
  mark();
  times.wall[steps - 1] = std::chrono::duration<double, std::milli>(Clock::now() - wall_start).count();
  times.cpu[steps - 1] = thread_cpu_ms() - cpu_start;
  return times;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) fail("usage: mailbox_scan_phases PORT [ROUNDS [RULES]]");
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const bool rules = argc > 3 ? std::atoi(argv[3]) != 0 : true;

  (void)one_session(port, Scan::bounces, rules);  // warm-up: the TLS context, dovecot's index
  std::vector<double> alone_wall[steps], alone_cpu[steps], bounce_wall[steps], bounce_cpu[steps], reply_wall[steps],
      reply_cpu[steps];
  for (int round = 0; round < rounds; ++round) {
    const Times alone = one_session(port, Scan::bounces, rules);
    auto bounces = std::async(std::launch::async, [&] { return one_session(port, Scan::bounces, rules); });
    auto replies = std::async(std::launch::async, [&] { return one_session(port, Scan::replies, rules); });
    const Times b = bounces.get(), r = replies.get();
    for (int i = 0; i < steps; ++i) {
      alone_wall[i].push_back(alone.wall[i]);
      alone_cpu[i].push_back(alone.cpu[i]);
      bounce_wall[i].push_back(b.wall[i]);
      bounce_cpu[i].push_back(b.cpu[i]);
      reply_wall[i].push_back(r.wall[i]);
      reply_cpu[i].push_back(r.cpu[i]);
    }
  }
  std::printf("one session's steps, %s; median of %d rounds in ms (wall / CPU of the session's thread)\n",
              rules ? "the scan's rules run during the FETCH" : "no rules", rounds);
  std::printf("  %-14s %15s %15s %15s\n", "step", "bounces alone", "bounces (both)", "replies (both)");
  for (int i = 0; i < steps; ++i)
    std::printf("  %-14s %7.2f / %5.2f %7.2f / %5.2f %7.2f / %5.2f\n", step_names[i], median(alone_wall[i]),
                median(alone_cpu[i]), median(bounce_wall[i]), median(bounce_cpu[i]), median(reply_wall[i]),
                median(reply_cpu[i]));
  return 0;
}
