#pragma once
// The TLS side of an IMAP session, on OpenSSL: a connector that trusts the system's certificate
// store (and, in test builds, the test CA) and always verifies the server's certificate and host
// name, and a connection that is the ImapTransport of the session.

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/mailbox/imap_transport.h"
#include "core/mailbox/tcp_socket.h"

struct ssl_ctx_st;
struct ssl_st;

namespace velmora::mailbox {

class TlsConnector {
 public:
  static std::expected<TlsConnector, std::string> create();

  ssl_ctx_st* context() const { return context_.get(); }

 private:
  struct Free {
    void operator()(ssl_ctx_st* context) const;
  };
  std::unique_ptr<ssl_ctx_st, Free> context_;
};

// The moment by which a whole session must be done, and the length it was given (for texts).
struct SessionDeadline {
  std::chrono::steady_clock::time_point at;
  std::chrono::seconds length;
};

class TlsConnection final : public ImapTransport {
 public:
  // Runs the handshake over `socket` for `host` (a name or an IP address). `limit` is the socket's
  // per-operation time limit, named in time-out texts. No read or write, the handshake's included,
  // waits past `deadline`: the socket's time limits are shortened as it nears.
  static std::expected<std::unique_ptr<TlsConnection>, std::string> establish(const TlsConnector& connector,
                                                                             SocketHandle socket,
                                                                             std::string_view host,
                                                                             std::chrono::seconds limit,
                                                                             SessionDeadline deadline);
  ~TlsConnection() override;

  TransportResult read_some(char* buffer, std::size_t capacity) override;
  TransportResult write_all(std::string_view bytes) override;

  // What the socket layer saw last; read by the BIO callbacks.
  struct SocketState {
    int fd = -1;
    std::chrono::seconds limit{};                     // the socket's per-operation time limit
    std::chrono::steady_clock::time_point deadline{};
    bool timed_out = false;
    bool deadline_passed = false;
    int error = 0;
  };

 private:
  TlsConnection(SocketHandle socket, std::chrono::seconds limit, SessionDeadline deadline);
  std::string describe_failure(int result, bool writing) const;

  SocketHandle socket_;
  std::chrono::seconds limit_;
  std::chrono::seconds session_length_;
  SocketState state_;
  ssl_st* ssl_ = nullptr;
};

}  // namespace velmora::mailbox
