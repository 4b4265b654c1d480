/*
 * Takes an IMAP connection from host name to usable socket: resolve_first_address yields an
 * address, connect_with_timeout turns it into a connected blocking SocketHandle, and the two
 * timeout setters then bound each receive or send on it. The two opening steps measure against the
 * steady clock, so a change of the wall clock cannot stretch or cut them. Failures travel back as
 * text inside std::expected.
 */
#include "core/mailbox/tcp_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace velmora::mailbox {

namespace {

std::string system_error_text(int error) { return std::strerror(error); }

// Frees the resolver's list when the scope ends, so the early returns of system_address_lookup
// need no cleanup of their own.
struct AddrInfoList {
  addrinfo* head = nullptr;
  ~AddrInfoList() {
    if (head) freeaddrinfo(head);
  }
};

// The kernel reads a zero timeval as no time limit at all, so a limit of 0 seconds makes
// operations wait without end.
std::expected<void, std::string> set_timeout(const SocketHandle& socket, int option, std::chrono::seconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count());
  if (setsockopt(socket.fd(), SOL_SOCKET, option, &tv, sizeof tv) != 0)
    return std::unexpected(system_error_text(errno));
  return {};
}

}  // namespace

SocketHandle::~SocketHandle() {
  if (fd_ >= 0) ::close(fd_);
}

// Leaves -1 behind, so the moved-from handle's destructor closes nothing.
SocketHandle::SocketHandle(SocketHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept {
  // Without this check a self-move would close the descriptor and then go on holding its stale
  // number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::string describe_seconds(std::chrono::seconds limit) {
  return std::to_string(limit.count()) + (limit.count() == 1 ? " second" : " seconds");
}

std::string deadline_passed_text(const SessionDeadline& deadline) {
  return "the IMAP session did not finish within " + describe_seconds(deadline.length);
}

AddressLookupResult system_address_lookup(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // One socket type keeps getaddrinfo from listing the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  AddrInfoList list;
  const std::string port_text = std::to_string(port);
  const int status = getaddrinfo(host.c_str(), port_text.c_str(), &hints, &list.head);
  if (status != 0) {
    // For this status the real reason is in errno; gai_strerror would only say that a system error
    // occurred.
    if (status == EAI_SYSTEM) return std::unexpected(system_error_text(errno));
    return std::unexpected(gai_strerror(status));
  }
  // The size check guards the copy below: an address too large for the storage is reported as no
  // address.
  if (!list.head || list.head->ai_addrlen > sizeof(sockaddr_storage)) return std::optional<SocketAddress>{};
  SocketAddress address;
  std::memcpy(&address.storage, list.head->ai_addr, list.head->ai_addrlen);
  address.length = list.head->ai_addrlen;
  return std::optional<SocketAddress>{address};
}

AddressLookupResult resolve_first_address(std::string_view host, std::uint16_t port, const SessionDeadline& deadline,
                                          const AddressLookup& lookup) {
  // Shared with the lookup's thread, which may outlive this call.
  struct Pending {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<AddressLookupResult> answer;
  };
  auto pending = std::make_shared<Pending>();
  try {
    // Captures are copies because the thread can run past the caller's return, when the text
    // behind the `host` view may be gone.
    std::thread([pending, lookup, host = std::string(host), port] {
      // Runs before the mutex is taken: wait_until must retake the mutex to return, so a lookup
      // holding it would block the caller past the deadline.
      AddressLookupResult answer = lookup(host, port);
      const std::lock_guard lock(pending->mutex);
      pending->answer = std::move(answer);
      pending->answered.notify_all();
    }).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  std::unique_lock lock(pending->mutex);
  // The predicate covers an answer stored before the wait began as well as spurious wake-ups.
  if (!pending->answered.wait_until(lock, deadline.at, [&] { return pending->answer.has_value(); }))
    return std::unexpected(deadline_passed_text(deadline));
  return std::move(*pending->answer);
}

std::expected<SocketHandle, std::string> connect_with_timeout(const SocketAddress& address, std::chrono::seconds limit,
                                                              const SessionDeadline& session) {
  // Non-blocking, so that connect returns at once with EINPROGRESS and the wait happens in poll,
  // which can be bounded.
  SocketHandle socket(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.fd() < 0) return std::unexpected(system_error_text(errno));

  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
    if (errno != EINPROGRESS) return std::unexpected(system_error_text(errno));
    const auto own_deadline = std::chrono::steady_clock::now() + limit;
    // With a limit of 30 s and 0.5 s of session left, the session's moment is used and its text
    // reported; on a tie the attempt's own limit is named.
    const bool session_ends_first = session.at < own_deadline;
    const auto deadline = session_ends_first ? session.at : own_deadline;
    for (;;) {
      // Worked out afresh each round, so a signal that interrupts poll does not restart the full
      // limit. A remainder under 1 ms rounds down to 0 and counts as timed out.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        return std::unexpected(session_ends_first ? deadline_passed_text(session)
                                                  : "the connection attempt timed out after " + describe_seconds(limit));
      pollfd waiting{socket.fd(), POLLOUT, 0};
      const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return std::unexpected(system_error_text(errno));
      if (ready == 0) continue;  // the loop's deadline check reports the time-out
      break;
    }
    // Writable only means that the attempt has ended; a refused connection wakes poll too.
    // SO_ERROR tells which it was.
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
      return std::unexpected(system_error_text(errno));
    if (error != 0) return std::unexpected(system_error_text(error));
  }

  // Back to blocking mode: the read and write time limits bound every later operation.
  const int flags = fcntl(socket.fd(), F_GETFL);
  // F_SETFL replaces the whole set of status flags, so the ones just read are written back with a
  // single bit cleared.
  if (flags < 0 || fcntl(socket.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return std::unexpected(system_error_text(errno));
  return socket;
}

std::expected<void, std::string> set_read_timeout(const SocketHandle& socket, std::chrono::seconds limit) {
  return set_timeout(socket, SO_RCVTIMEO, limit);
}

std::expected<void, std::string> set_write_timeout(const SocketHandle& socket, std::chrono::seconds limit) {
  return set_timeout(socket, SO_SNDTIMEO, limit);
}

}  // namespace velmora::mailbox
