#pragma once
// The byte stream an IMAP client talks over: the TLS connection in production, a scripted fake in
// tests. Kept to C++20 so the response reader built on it can be fuzzed with clang's libFuzzer.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::mailbox {

struct TransportResult {
  std::size_t count = 0;  // bytes read or written
  bool closed = false;    // a read found the end of the stream
  std::string error;      // the call failed (a time-out included); empty on success

  bool ok() const { return error.empty(); }
};

class ImapTransport {
 public:
  virtual ~ImapTransport() = default;
  // Reads at least one and at most `capacity` bytes, or reports the end of the stream (closed) or
  // a failure.
  virtual TransportResult read_some(char* buffer, std::size_t capacity) = 0;
  // Writes every byte, or reports a failure.
  virtual TransportResult write_all(std::string_view bytes) = 0;
};

}  // namespace velmora::mailbox
