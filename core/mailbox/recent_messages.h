#pragma once
// The window of newest INBOX messages that both scans read: one session, one FETCH of
// "(UID RFC822)" for the newest n messages (n held within 1 to 100), then LOGOUT, whose answer is
// not awaited: its outcome does not count, and the connection is closed right after. The messages
// are handed over one by one as they arrive; none is kept once its visitor has returned.
// A read that starts while another read of the same window (same settings, password and number)
// has not received a message yet joins it instead of opening a session of its own: the bounce
// scan and the reply scan of one sync, started together, take one session and one FETCH. A joined
// read gets a copy of every message as it arrives, and the same outcome.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "core/mailbox/imap_configuration.h"
#include "core/mailbox/imap_response_parser.h"

namespace velmora::mailbox {

// The sequence range of the newest `count` of `exists` messages: "451:500" for 500 and 50.
std::string newest_range(std::uint32_t exists, std::uint32_t count);

enum class InboxState { empty, read };

// Opens the session, fetches the newest messages, handing each FETCH response to `visit` in the
// order the server sends them, and sends LOGOUT (its answer neither awaited nor read). Errors: the session's texts,
// or "Could not read recent mailbox messages: {}"; messages visited before a failure are then
// of no account.
std::expected<InboxState, std::string> read_recent_messages(const ImapConfiguration& configuration,
                                                            std::string_view password, std::uint32_t count,
                                                            const std::function<void(FetchedMessage&)>& visit);

}  // namespace velmora::mailbox
