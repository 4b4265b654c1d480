#pragma once
// The TCP side of an IMAP session: name resolution (first address only), a connection attempt
// bounded in time, and the per-operation read and write time limits. Resolution and connection
// both end by the session's deadline.

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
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

// The moment by which a whole session must be done, and the length it was given (for texts).
struct SessionDeadline {
  std::chrono::steady_clock::time_point at;
  std::chrono::seconds length;
};

// "the IMAP session did not finish within 20 seconds": the text of any step cut off by the deadline.
std::string deadline_passed_text(const SessionDeadline& deadline);

using AddressLookupResult = std::expected<std::optional<SocketAddress>, std::string>;

// A blocking lookup of a host and port that keeps the first address: an error text, or no address
// for an empty answer.
using AddressLookup = std::function<AddressLookupResult(const std::string& host, std::uint16_t port)>;

// The system's resolver (getaddrinfo); the error is the resolver's own text.
AddressLookupResult system_address_lookup(const std::string& host, std::uint16_t port);

// Runs `lookup` for "host:port" on a thread of its own and waits for its answer until the
// deadline. The system's resolver cannot be interrupted: a lookup still running at the deadline
// is left to finish on its own thread, and the answer is the deadline's text.
AddressLookupResult resolve_first_address(std::string_view host, std::uint16_t port, const SessionDeadline& deadline,
                                          const AddressLookup& lookup = system_address_lookup);

// Connects within `limit`, and by the deadline; the error is the system's text, or a time-out text
// (the deadline's text when the deadline came first).
std::expected<SocketHandle, std::string> connect_with_timeout(const SocketAddress& address, std::chrono::seconds limit,
                                                              const SessionDeadline& deadline);

std::expected<void, std::string> set_read_timeout(const SocketHandle& socket, std::chrono::seconds limit);
std::expected<void, std::string> set_write_timeout(const SocketHandle& socket, std::chrono::seconds limit);

// "5 seconds", "1 second".
std::string describe_seconds(std::chrono::seconds limit);

}  // namespace velmora::mailbox
