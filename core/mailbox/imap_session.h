#pragma once
// Opening an IMAP session for a sender: validation, resolution, TCP, TLS, LOGIN and EXAMINE
// "INBOX", each step with its own error text. Shared by the connection test and both scans.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/mailbox/imap_client.h"
#include "core/mailbox/imap_configuration.h"
#include "core/mailbox/tcp_socket.h"
#include "core/mailbox/tls_connection.h"

namespace velmora::mailbox {

// The connection test creates its TLS connector before it resolves the host; the scans create it
// after the TCP connection is made. The order decides which error wins when both would fail.
enum class ConnectorOrder { before_resolution, after_connection };

class ImapSession {
 public:
  // `client` talks over `connection`, which must outlive it (both live on the heap, so moving the
  // session moves neither).
  ImapSession(std::unique_ptr<TlsConnection> connection, std::unique_ptr<ImapClient> client, std::uint32_t exists);

  ImapClient& client() { return *client_; }
  std::uint32_t exists() const { return exists_; }

 private:
  std::unique_ptr<TlsConnection> connection_;
  std::unique_ptr<ImapClient> client_;  // declared after the connection: destroyed first
  std::uint32_t exists_;
};

// A session with INBOX open read-only, or the first failure's text. On failure the connection is
// dropped without LOGOUT. Every step of the session, from the name lookup on, ends by the
// session's deadline (imap_session_deadline, counted from this call); past it each one fails with
// "the IMAP session did not finish within {}". `lookup` resolves the host (the system's resolver
// but in tests).
std::expected<ImapSession, std::string> open_imap_session(const ImapConfiguration& configuration,
                                                          std::string_view password, ConnectorOrder order,
                                                          const AddressLookup& lookup = system_address_lookup);

}  // namespace velmora::mailbox
