/*
 * Fills a buffer with kernel random bytes and encodes it as unpadded URL-safe Base64, three bytes
 * to four characters, with a shorter tail for one or two leftover bytes.
 */
#include "core/mail/random_url_safe.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace velmora::mail {

namespace {

// The kernel's generator through getrandom(2): no file to open, no lock of our own, one system
// call for a short request.
void fill_random(unsigned char* out, std::size_t n) {
  while (n > 0) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from where it stopped.
    const ssize_t got = ::getrandom(out, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::fputs("[Velmora] the random number generator failed\n", stderr);
      std::abort();
    }
    out += got;
    n -= static_cast<std::size_t>(got);
  }
}

}  // namespace

std::string random_url_safe(std::size_t n) {
  unsigned char small[64];
  std::vector<unsigned char> large;
  unsigned char* bytes = small;
  if (n > sizeof small) {
    large.resize(n);
    bytes = large.data();
  }
  fill_random(bytes, n);
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Rounds up to the exact length: n = 1, 2, 3 gives 2, 3, 4 characters.
  out.reserve((n * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte needs two characters, its missing low bits being zero: 0xFF gives indexes 63
  // and 48, "_w".
  if (n - i == 1) {
    const unsigned v = bytes[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (n - i == 2) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

}  // namespace velmora::mail
