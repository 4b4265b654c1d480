#pragma once
// Splits the bytes an IMAP server sends into responses: lines ended by CRLF (a bare LF is taken
// too), with literals ("{N}" at the end of a line, then exactly N bytes) read by their byte counts
// whatever they contain. The server is not trusted: lines, literals and the whole session's bytes
// are bounded, and every malformed or truncated input ends in an error text, never in a guess.
// C++20 only (no <expected>): the fuzz harness builds this file with clang.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/mailbox/imap_transport.h"

namespace velmora::mailbox {

struct ImapReaderLimits {
  std::size_t max_line_bytes = 64 * 1024;                 // one response's text, literals excluded
  std::size_t max_literal_bytes = 128 * 1024 * 1024;      // all literals of one response together
  std::size_t max_literals_per_response = 64;
  std::size_t max_session_bytes = 1024 * 1024 * 1024;     // every byte read over the reader's life
};

struct ImapResponse {
  enum class Kind { untagged, continuation, tagged };
  Kind kind = Kind::untagged;
  std::string tag;  // tagged responses only
  // The text after "* ", "+ " or the tag and its space. Each literal stays as its "{N}" marker at
  // its place in the text; its bytes are in `literals`, in order.
  std::string text;
  std::vector<std::string> literals;
  std::vector<std::size_t> literal_ends;  // offset in `text` just past each literal's marker
};

struct ImapReadResult {
  ImapResponse response;
  std::string error;  // empty when a whole response was read

  bool ok() const { return error.empty(); }
};

class ImapResponseReader {
 public:
  static constexpr std::size_t buffer_size = 8192;

  explicit ImapResponseReader(ImapTransport& transport, ImapReaderLimits limits = {});

  // Reads the next whole response.
  ImapReadResult next();

 private:
  // Each returns false when the stream ended (closed_) or failed (error_).
  // Appends the bytes up to and including the next LF to `line`.
  bool read_line_piece(std::string& line, std::size_t& text_bytes);
  bool read_literal(std::size_t size, std::string& out);
  bool fill();

  ImapTransport& transport_;
  ImapReaderLimits limits_;
  char buffer_[buffer_size];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t session_bytes_ = 0;
  bool closed_ = false;
  std::string error_;  // once set, every later call answers with it
};

// The size announced by a literal marker that ends `line` ("... {123}"), or -1 when the line does
// not end with one. A marker with more than 10 digits is reported as -2.
long long trailing_literal_size(std::string_view line);

}  // namespace velmora::mailbox
