// Mailbox scan benchmark: one bounce scan plus one reply scan of the newest 50 messages of an
// INBOX (about 400 KB) on the loopback IMAP peer, as the mailbox sync runs them: one after the
// other and side by side. Also times the fetch alone, to tell the network and server part from
// the parsing and the rules. With a reference command (bench/mailbox_scan_reference.py ... --serve:
// one bare imaplib session doing the same IMAP work for each line it reads), the reference runs one
// session in every round right after ours, and each round's ratio is taken from that pair, so that
// a machine whose speed drifts during the run still gives a fair ratio. A second reference process
// then runs two such sessions at the same moment, one in each process, as a bare client would
// open the two connections of a sync; the pair's time is the longer of the two sessions.
//   mailbox_scan PORT [ROUNDS [REFERENCE COMMAND...]]   (VELMORA_TEST_CA_FILE must name the peer's CA)

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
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

// The reference process: one line written starts one session, one line read back is its time.
class Reference {
 public:
  explicit Reference(char** argv) {
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) fail("cannot make the reference's pipes");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) fail("cannot start the reference");
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = ::fdopen(to_child[1], "w");
    out_ = ::fdopen(from_child[0], "r");
    if (read_line() != "ready") fail("the reference did not start");
  }
  ~Reference() {
    std::fclose(in_);
    std::fclose(out_);
    ::waitpid(pid_, nullptr, 0);
  }

  // One session; `fetches` FETCH commands in it (two: both scans' commands in one session).
  double one_session(int fetches = 1) {
    begin_session(fetches);
    return end_session();
  }

  // The same in two halves, so that two reference processes can run a session each at once.
  void begin_session(int fetches = 1) {
    std::fprintf(in_, "%d\n", fetches);
    std::fflush(in_);
  }
  double end_session() {
    const std::string line = read_line();
    if (line.empty()) fail("the reference failed");
    return std::atof(line.c_str());
  }

 private:
  std::string read_line() {
    char buffer[256];
    if (!std::fgets(buffer, sizeof buffer, out_)) return {};
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
  }

  pid_t pid_ = -1;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
};

void print_ratio(const char* name, const std::vector<double>& ours, const std::vector<double>& reference) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / reference[i]);
  std::printf("  %s: median %.2f (min %.2f, max %.2f)\n", name, median(ratios),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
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
  std::optional<Reference> reference, second_reference;
  if (argc > 3) {
    reference.emplace(argv + 3);
    second_reference.emplace(argv + 3);
  }

  // One warm-up round: dovecot builds its index on first access.
  if (auto r = run_bounce_scan(configuration, password, 50); !r) fail(r.error());

  std::vector<double> fetch_only, rules_only, sequential, side_by_side, reference_session, reference_both,
      reference_pair;
  std::size_t bytes = 0, bounces = 0, replies = 0;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    // Copied here to time the rules alone below: the read's own bytes must be let go, or it would
    // wait for them before reading on.
    std::vector<FetchedMessage> messages;
    auto recent = read_recent_messages(configuration, password, 50, [&](RecentMessage& m) {
      messages.push_back(FetchedMessage{0, m.uid, m.rfc822 ? std::optional<std::string>(*m.rfc822) : std::nullopt});
    });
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
    // Every round reads the whole window, as a first sync does: nothing is recalled.
    const auto forget = [] {
      bounce_scan_memory().forget_all();
      reply_scan_memory().forget_all();
    };
    forget();
    auto b = run_bounce_scan(configuration, password, 50);
    forget();
    auto r = run_reply_scan(configuration, password, 50);
    sequential.push_back(ms_since(start));
    if (!b) fail(b.error());
    if (!r) fail(r.error());
    bounces = b->bounce_events.size();
    replies = r->reply_events.size();

    start = Clock::now();
    forget();
    auto fb = std::async(std::launch::async, [&] { return run_bounce_scan(configuration, password, 50); });
    auto fr = std::async(std::launch::async, [&] { return run_reply_scan(configuration, password, 50); });
    auto b2 = fb.get();
    auto r2 = fr.get();
    side_by_side.push_back(ms_since(start));
    if (!b2 || !r2) fail("a side-by-side scan failed");

    if (reference) {
      reference_session.push_back(reference->one_session());
      reference_both.push_back(reference->one_session(2));
      reference->begin_session();
      second_reference->begin_session();
      const double first = reference->end_session();
      reference_pair.push_back(std::max(first, second_reference->end_session()));
    }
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
  if (reference) {
    std::printf("  reference: one imaplib session, same work:  %7.1f (%.1f)\n", median(reference_session),
                *std::min_element(reference_session.begin(), reference_session.end()));
    std::printf("  reference: one imaplib session, both scans' FETCH:%2s%5.1f (%.1f)\n", "", median(reference_both),
                *std::min_element(reference_both.begin(), reference_both.end()));
    std::printf("  reference: two imaplib sessions side by side: %5.1f (%.1f)\n", median(reference_pair),
                *std::min_element(reference_pair.begin(), reference_pair.end()));
    std::printf("ratio to the reference, round by round:\n");
    print_ratio("bounce scan + reply scan, side by side, to one session sending both scans' commands", side_by_side,
                reference_both);
    print_ratio("bounce scan + reply scan, side by side (as a mailbox sync runs them)", side_by_side,
                reference_session);
    print_ratio("bounce scan + reply scan, side by side, to two reference sessions side by side", side_by_side,
                reference_pair);
    print_ratio("bounce scan + reply scan, one after other", sequential, reference_session);
    print_ratio("fetch only", fetch_only, reference_session);
  }
  return 0;
}
