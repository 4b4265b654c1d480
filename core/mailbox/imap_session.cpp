/*
 * Opens a mailbox session in one pass: check the settings, resolve the host, connect, set up TLS,
 * log in unless the greeting makes that needless, and open INBOX read-only. A step that fails
 * returns at once with its own error text. Ownership moves forward with success: the socket goes
 * into the TLS connection, then connection and client go into the session.
 */
#include "core/mailbox/imap_session.h"

#include <optional>
#include <utility>

#include "core/mailbox/tcp_socket.h"
#include "core/mailbox/unicode_text.h"

namespace velmora::mailbox {

ImapSession::ImapSession(std::unique_ptr<TlsConnection> connection, std::unique_ptr<ImapClient> client,
                         std::uint32_t exists)
    : connection_(std::move(connection)), client_(std::move(client)), exists_(exists) {}

namespace {

// The process's connector, built again only when the trusted certificates changed.
std::expected<TlsConnector, std::string> make_connector() {
  auto connector = TlsConnector::shared();
  if (!connector) return std::unexpected("Could not create the IMAP TLS connector: " + connector.error());
  return connector;
}

}  // namespace

std::expected<ImapSession, std::string> open_imap_session(const ImapConfiguration& configuration,
                                                          std::string_view password, ConnectorOrder order,
                                                          const AddressLookup& lookup) {
  if (auto invalid = validate_imap_configuration(configuration)) return std::unexpected(*invalid);
  if (password.empty()) return std::unexpected("The saved account credential is empty.");
  const std::chrono::seconds limit = imap_timeout(configuration);
  const std::chrono::seconds session_length = imap_session_deadline(configuration);
  // The clock starts before the lookup, so time spent resolving leaves less for connecting and
  // TLS. The limit above is passed separately, for single steps.
  const SessionDeadline deadline{std::chrono::steady_clock::now() + session_length, session_length};
  const std::string host(trim_white_space(configuration.host));

  std::optional<TlsConnector> connector;
  if (order == ConnectorOrder::before_resolution) {
    auto made = make_connector();
    if (!made) return std::unexpected(made.error());
    connector = std::move(*made);
  }

  auto address = resolve_first_address(host, configuration.port, deadline, lookup);
  if (!address) return std::unexpected("Could not resolve the IMAP server address: " + address.error());
  // Success with an empty optional: the lookup worked but gave no address. This has to be ruled
  // out before **address is read below.
  if (!*address) return std::unexpected("The IMAP server address did not resolve to any network address.");

  auto socket = connect_with_timeout(**address, limit, deadline);
  if (!socket) return std::unexpected("Could not connect to the IMAP server: " + socket.error());
  if (auto set = set_read_timeout(*socket, limit); !set)
    return std::unexpected("Could not configure the IMAP read timeout: " + set.error());
  if (auto set = set_write_timeout(*socket, limit); !set)
    return std::unexpected("Could not configure the IMAP write timeout: " + set.error());

  // Still empty only for after_connection; there an unreachable server is reported before a
  // connector failure.
  if (!connector) {
    auto made = make_connector();
    if (!made) return std::unexpected(made.error());
    connector = std::move(*made);
  }
  // The socket is given away here, so its time-outs have to be set above. TLS gets the host name,
  // not the resolved address.
  auto connection = TlsConnection::establish(*connector, std::move(*socket), host, limit, deadline);
  if (!connection) return std::unexpected("Could not establish the IMAP TLS session: " + connection.error());

  // The client refers to the object on the heap, so moving the unique_ptr in the final return
  // leaves that reference valid. On an early return the client, declared later, is destroyed
  // before the connection.
  auto client = std::make_unique<ImapClient>(**connection);
  auto preauthenticated = client->read_greeting();
  if (!preauthenticated) return std::unexpected("IMAP authentication failed: " + preauthenticated.error());
  // True means the server greeted the client as already authenticated, so no LOGIN is sent.
  if (!*preauthenticated) {
    const std::string username(trim_white_space(configuration.username));
    if (auto login = client->login(username, password); !login)
      return std::unexpected("IMAP authentication failed: " + login.error());
  }
  auto exists = client->examine("INBOX");
  if (!exists)
    return std::unexpected("IMAP connected, but Velmora could not open INBOX in read-only mode: " + exists.error());
  return ImapSession(std::move(*connection), std::move(client), *exists);
}

}  // namespace velmora::mailbox
