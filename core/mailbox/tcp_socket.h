#pragma once
// The TCP side of an IMAP session: name resolution (first address only), a connection attempt
// bounded in time, and the per-operation read and write time limits.

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::mailbox {

// Owns one socket descriptor.
class SocketHandle {
 public:
  SocketHandle() = default;
  explicit SocketHandle(int fd) : fd_(fd) {}
  ~SocketHandle();
  SocketHandle(SocketHandle&& other) noexcept;
  SocketHandle& operator=(SocketHandle&& other) noexcept;
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// Resolves "host:port" with the system's resolver and keeps the first address. The error is the
// resolver's own text; an empty answer gives no address.
std::expected<std::optional<SocketAddress>, std::string> resolve_first_address(std::string_view host,
                                                                              std::uint16_t port);

// Connects within `limit`; the error is the system's text, or a time-out text.
std::expected<SocketHandle, std::string> connect_with_timeout(const SocketAddress& address,
                                                              std::chrono::seconds limit);

std::expected<void, std::string> set_read_timeout(const SocketHandle& socket, std::chrono::seconds limit);
std::expected<void, std::string> set_write_timeout(const SocketHandle& socket, std::chrono::seconds limit);

// "5 seconds", "1 second".
std::string describe_seconds(std::chrono::seconds limit);

}  // namespace velmora::mailbox
