// Quoted-HTML benchmark: both scans' work on one message (parsing, text collection with and
// without quoted parts, the bounce and reply rules) for an HTML reply whose body is nothing but
// nested <blockquote> elements, at sizes from 128 KB to 2 MB. No network: the time is the rules'
// own. A linear scan shows a constant time per megabyte across the sizes.
//   quoted_html_scan [ROUNDS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/mailbox/bounce_scan.h"
#include "core/mailbox/reply_scan.h"

using namespace velmora::mailbox;
using Clock = std::chrono::steady_clock;

namespace {

// A reply of about `bytes` bytes: each level opens a blockquote, then all close at the end.
std::string nested_reply(std::size_t bytes) {
  const std::string open = "<blockquote type=\"cite\">On Monday someone wrote:\n";
  const std::string close = "</blockquote>\n";
  const std::size_t levels = bytes / (open.size() + close.size());
  std::string body = "<html><body><p>Thanks, see below.</p>\n";
  for (std::size_t i = 0; i < levels; ++i) body += open;
  for (std::size_t i = 0; i < levels; ++i) body += close;
  body += "</body></html>\n";
  return "From: Priya <priya@client.example>\r\nTo: sender@example.test\r\nSubject: Re: offer\r\n"
         "Message-ID: <nested@client.example>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/html; charset=utf-8\r\n\r\n" + body;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("nested <blockquote> reply, both scans' rules per message; median of %d rounds\n", rounds);
  std::printf("%10s %12s %12s\n", "bytes", "ms", "ms per MB");
  for (std::size_t size : {128u << 10, 256u << 10, 512u << 10, 1u << 20, 2u << 20}) {
    const std::string raw = nested_reply(size);
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
      const auto start = Clock::now();
      const auto bounce = read_bounce_event(1, raw, "sender@example.test");
      const auto reply = read_reply_event(1, raw, "sender@example.test");
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (bounce || !reply) {
        std::fprintf(stderr, "quoted_html_scan: the nested reply was not read as one reply\n");
        return 1;
      }
    }
    const double ms = median(times);
    std::printf("%10zu %12.1f %12.1f\n", raw.size(), ms, ms / (static_cast<double>(raw.size()) / (1 << 20)));
  }
  return 0;
}
