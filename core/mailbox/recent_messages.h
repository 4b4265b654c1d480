#pragma once
// The window of newest INBOX messages that both scans read: one session, one FETCH of
// "(UID RFC822)" for the newest n messages (n held within 1 to 100), then LOGOUT.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/mailbox/imap_configuration.h"
#include "core/mailbox/imap_response_parser.h"

namespace velmora::mailbox {

struct RecentMessages {
  bool inbox_empty = false;
  std::vector<FetchedMessage> messages;  // in the order the server returned them
};

// The sequence range of the newest `count` of `exists` messages: "451:500" for 500 and 50.
std::string newest_range(std::uint32_t exists, std::uint32_t count);

// Opens the session, fetches, logs out (its outcome ignored). Errors: the session's texts, or
// "Could not read recent mailbox messages: {}".
std::expected<RecentMessages, std::string> read_recent_messages(const ImapConfiguration& configuration,
                                                                std::string_view password, std::uint32_t count);

}  // namespace velmora::mailbox
