#pragma once
// The window of newest INBOX messages that both scans read: one session, one FETCH of
// "(UID RFC822)" for the newest n messages (n held within 1 to 100), then LOGOUT, whose answer is
// not awaited: its outcome does not count, and the connection is closed right after. The messages
// are handed over one by one as they arrive; none is kept once its visitor has returned.
// A read that starts while another read of the same window (same settings, password and number)
// has not received a message yet joins it instead of opening a session of its own: the bounce
// scan and the reply scan of one sync, started together, take one session and one FETCH. A joined
// read gets every message as it arrives (the same bytes, not a copy), and the same outcome. The
// reader reads the next message only once the messages handed over and not yet let go by every
// read come to no more than `held_bytes_allowance`: a window of large messages is read one
// message at a time, however many reads share it.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/mailbox/imap_configuration.h"
#include "core/mailbox/imap_response_parser.h"

namespace velmora::mailbox {

// The sequence range of the newest `count` of `exists` messages: "451:500" for 500 and 50.
std::string newest_range(std::uint32_t exists, std::uint32_t count);

enum class InboxState { empty, read };

// How a read ended: the INBOX empty or read, with the UIDVALIDITY its EXAMINE reported.
struct RecentRead {
  InboxState state = InboxState::read;
  std::optional<std::uint32_t> uid_validity;
};

// What the reads hold of the messages handed over before the reader reads on.
inline constexpr std::size_t held_bytes_allowance = std::size_t{16} << 20;

// One message of the window: its UID and its bytes, shared by every read of the window and let go
// when the last holder drops them. Either may be missing when the server left it out.
struct RecentMessage {
  std::optional<std::uint32_t> uid;
  std::shared_ptr<const std::string> rfc822;
  bool seen_before = false;  // the read's SeenBefore knew the UID: listed, its bytes not fetched
};

// Whether a read has already seen the message of that UID under that UIDVALIDITY. When every read
// of the window has, the message is only listed, its bytes are not fetched; a server that reports
// no UIDVALIDITY has every message fetched.
using SeenBefore = std::function<bool(std::uint32_t uid_validity, std::uint32_t uid)>;

// A visitor that keeps a message's bytes past what the allowance covers holds the reader back
// until it lets them go.
// Opens the session, fetches the newest messages, handing each message to `visit` in the
// order the server sends them, and sends LOGOUT (its answer neither awaited nor read). Errors: the session's texts,
// or "Could not read recent mailbox messages: {}"; messages visited before a failure are then
// of no account.
// With `seen`, the window is listed first ("(UID)"), and only the messages some read has not seen
// are fetched whole; every message of the window is still visited, in the window's order.
std::expected<RecentRead, std::string> read_recent_messages(const ImapConfiguration& configuration,
                                                            std::string_view password, std::uint32_t count,
                                                            const std::function<void(RecentMessage&)>& visit,
                                                            const SeenBefore& seen = nullptr);

}  // namespace velmora::mailbox
