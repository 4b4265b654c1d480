#include "core/mailbox/recent_messages.h"

#include <algorithm>

#include "core/mailbox/imap_session.h"

namespace velmora::mailbox {

std::string newest_range(std::uint32_t exists, std::uint32_t count) {
  const std::uint32_t first = (exists > count ? exists - count : 0) + 1;
  return std::to_string(first) + ":" + std::to_string(exists);
}

std::expected<InboxState, std::string> read_recent_messages(const ImapConfiguration& configuration,
                                                            std::string_view password, std::uint32_t count,
                                                            const std::function<void(FetchedMessage&)>& visit) {
  auto session = open_imap_session(configuration, password, ConnectorOrder::after_connection);
  if (!session) return std::unexpected(session.error());
  const std::uint32_t n = std::clamp<std::uint32_t>(count, 1, 100);
  if (session->exists() == 0) {
    (void)session->client().send_logout();
    return InboxState::empty;
  }
  const std::uint32_t asked = std::min(n, session->exists());
  auto fetched = session->client().fetch(newest_range(session->exists(), n), "(UID RFC822)", asked, visit);
  if (!fetched) return std::unexpected("Could not read recent mailbox messages: " + fetched.error());
  (void)session->client().send_logout();
  return InboxState::read;
}

}  // namespace velmora::mailbox
