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

// Copies share one OpenSSL context, which any number of connections may use at once.
class TlsConnector {
 public:
  // A new context: the system's trusted certificates (and the extra CA file of a test build)
  // loaded anew.
  static std::expected<TlsConnector, std::string> create();

  // The process's context, built by the first call and kept while the trust it was built from
  // stays the same: the extra CA file (its name, or its absence, and the file itself) and the
  // system's default certificate file and folder. When any of them changed it is built again.
  // A failure is not kept: the next call tries again, with the same error text as create().
  static std::expected<TlsConnector, std::string> shared();

  ssl_ctx_st* context() const { return context_.get(); }

 private:
  std::shared_ptr<ssl_ctx_st> context_;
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
