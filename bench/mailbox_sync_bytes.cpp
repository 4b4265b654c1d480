// The driver of bench/mailbox_sync_bytes.py: the mailbox sync's two scans of one sender, run
// together as the sync runs them, once for every line read from the standard input, in one
// process (so that what the scans remember carries from pass to pass, as in the application).
// Each pass answers one line: "ok SCANNED BOUNCES REPLIES", or "error TEXT".
//   mailbox_sync_bytes PORT USER PASSWORD   (VELMORA_TEST_CA_FILE must name the peer's CA)

#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>

#include "core/mailbox/bounce_scan.h"
#include "core/mailbox/imap_configuration.h"
#include "core/mailbox/reply_scan.h"

using namespace velmora::mailbox;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mailbox_sync_bytes PORT USER PASSWORD\n");
    return 2;
  }
  ImapConfiguration configuration;
  configuration.host = "127.0.0.1";
  configuration.port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  configuration.username = argv[2];
  configuration.timeout_seconds = 30;
  const std::string password = argv[3];
  for (std::string line; std::getline(std::cin, line);) {
    auto bounces = std::async(std::launch::async, [&] { return run_bounce_scan(configuration, password, 50); });
    auto replies = std::async(std::launch::async, [&] { return run_reply_scan(configuration, password, 50); });
    auto b = bounces.get();
    auto r = replies.get();
    if (!b || !r) {
      std::cout << "error " << (!b ? b.error() : r.error()) << std::endl;
      continue;
    }
    std::cout << "ok " << b->scanned_messages << ' ' << b->bounce_events.size() << ' ' << r->reply_events.size()
              << std::endl;
  }
  return 0;
}
