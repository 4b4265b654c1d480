// Mailbox scan benchmark: one bounce scan plus one reply scan of the newest 50 messages of an
// INBOX (about 400 KB) on the loopback IMAP peer, as the mailbox sync runs them: one after the
// other and side by side. Also times the fetch alone, to tell the network and server part from
// the parsing and the rules.
//   mailbox_scan PORT [ROUNDS]     (VELMORA_TEST_CA_FILE must name the peer's CA)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "core/mailbox/bounce_scan.h"
#include "core/mailbox/imap_configuration.h"
#include "core/mailbox/recent_messages.h"
#include "core/mailbox/reply_scan.h"

using namespace velmora::mailbox;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "mailbox_scan: %s\n", text.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) fail("usage: mailbox_scan PORT [ROUNDS]");
  ImapConfiguration configuration;
  configuration.host = "127.0.0.1";
  configuration.port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  configuration.username = "bulk@example.test";
  const std::string password = "bulk-pass";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;

  // One warm-up round: dovecot builds its index on first access.
  if (auto r = run_bounce_scan(configuration, password, 50); !r) fail(r.error());

  std::vector<double> fetch_only, rules_only, sequential, side_by_side;
  std::size_t bytes = 0, bounces = 0, replies = 0;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    std::vector<FetchedMessage> messages;  // kept here to time the rules alone below
    auto recent = read_recent_messages(configuration, password, 50,
                                       [&](FetchedMessage& m) { messages.push_back(std::move(m)); });
    fetch_only.push_back(ms_since(start));
    if (!recent) fail(recent.error());
    bytes = 0;
    for (const auto& m : messages) bytes += m.rfc822 ? m.rfc822->size() : 0;

    // Parsing and both rule sets over the fetched messages, without the network.
    start = Clock::now();
    const std::string own = own_address(configuration);
    for (const auto& m : messages) {
      if (!m.uid || !m.rfc822) continue;
      (void)read_bounce_event(*m.uid, *m.rfc822, own);
      (void)read_reply_event(*m.uid, *m.rfc822, own);
    }
    rules_only.push_back(ms_since(start));

    start = Clock::now();
    auto b = run_bounce_scan(configuration, password, 50);
    auto r = run_reply_scan(configuration, password, 50);
    sequential.push_back(ms_since(start));
    if (!b) fail(b.error());
    if (!r) fail(r.error());
    bounces = b->bounce_events.size();
    replies = r->reply_events.size();

    start = Clock::now();
    auto fb = std::async(std::launch::async, [&] { return run_bounce_scan(configuration, password, 50); });
    auto fr = std::async(std::launch::async, [&] { return run_reply_scan(configuration, password, 50); });
    auto b2 = fb.get();
    auto r2 = fr.get();
    side_by_side.push_back(ms_since(start));
    if (!b2 || !r2) fail("a side-by-side scan failed");
  }

  std::printf("messages fetched per scan: 50 (%zu bytes as served), %zu bounce and %zu reply events\n", bytes, bounces,
              replies);
  std::printf("rounds: %d; median (min) in ms\n", rounds);
  std::printf("  fetch only (session, FETCH, LOGOUT):        %7.1f (%.1f)\n", median(fetch_only),
              *std::min_element(fetch_only.begin(), fetch_only.end()));
  std::printf("  parsing and rules of both scans, no network:%7.1f (%.1f)\n", median(rules_only),
              *std::min_element(rules_only.begin(), rules_only.end()));
  std::printf("  bounce scan + reply scan, one after other:  %7.1f (%.1f)\n", median(sequential),
              *std::min_element(sequential.begin(), sequential.end()));
  std::printf("  bounce scan + reply scan, side by side:     %7.1f (%.1f)\n", median(side_by_side),
              *std::min_element(side_by_side.begin(), side_by_side.end()));
  // For bench/mailbox-scan.sh, which sets these against the imaplib reference.
  std::printf("ours side-by-side %.2f %.2f\n", median(side_by_side),
              *std::min_element(side_by_side.begin(), side_by_side.end()));
  std::printf("ours one-after-other %.2f %.2f\n", median(sequential),
              *std::min_element(sequential.begin(), sequential.end()));
  return 0;
}
