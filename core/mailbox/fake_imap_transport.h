#pragma once
// A transport for tests: hands out scripted server bytes in chunks of a chosen size (1 = byte by
// byte), records what the client writes, and then reports the end of the stream or a failure.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "core/mailbox/imap_transport.h"

namespace velmora::mailbox {

class FakeImapTransport final : public ImapTransport {
 public:
  explicit FakeImapTransport(std::string server_bytes, std::size_t chunk = 1)
      : incoming_(std::move(server_bytes)), chunk_(chunk) {}

  // After the scripted bytes: this failure text instead of the end of the stream.
  void fail_at_end(std::string text) { failure_ = std::move(text); }
  // Every write fails with this text.
  void fail_writes(std::string text) { write_failure_ = std::move(text); }

  TransportResult read_some(char* buffer, std::size_t capacity) override {
    TransportResult result;
    if (position_ >= incoming_.size()) {
      if (failure_)
        result.error = *failure_;
      else
        result.closed = true;
      return result;
    }
    const std::size_t take = std::min({chunk_, capacity, incoming_.size() - position_});
    std::copy_n(incoming_.data() + position_, take, buffer);
    position_ += take;
    result.count = take;
    ++reads_;
    return result;
  }

  TransportResult write_all(std::string_view bytes) override {
    TransportResult result;
    if (write_failure_) {
      result.error = *write_failure_;
      return result;
    }
    written_.append(bytes);
    result.count = bytes.size();
    return result;
  }

  const std::string& written() const { return written_; }
  std::size_t unread() const { return incoming_.size() - position_; }
  std::size_t reads() const { return reads_; }

 private:
  std::string incoming_;
  std::size_t chunk_;
  std::size_t position_ = 0;
  std::size_t reads_ = 0;
  std::string written_;
  std::optional<std::string> failure_;
  std::optional<std::string> write_failure_;
};

}  // namespace velmora::mailbox
