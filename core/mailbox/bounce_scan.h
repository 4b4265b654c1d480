#pragma once
// The bounce scan: the newest INBOX messages, read-only, turned into one event per bounce.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/result_records.h"
#include "core/mailbox/imap_configuration.h"
#include "core/mailbox/scan_memory.h"

namespace velmora::mailbox {

// The event of one fetched message, or nothing when it does not parse, is no bounce, or names no
// failed recipient. `own` is the mailbox's own address (trimmed, lower-cased).
std::optional<velmora::commands::MailboxBounceEvent> read_bounce_event(std::uint32_t uid, std::string_view raw_message,
                                                                       std::string_view own);

// What the scan remembers of the mailboxes it read (see scan_memory.h).
ScanMemory<velmora::commands::MailboxBounceEvent>& bounce_scan_memory();

std::expected<velmora::commands::MailboxBounceScanResult, std::string> run_bounce_scan(
    const ImapConfiguration& configuration, std::string_view password, std::uint32_t count);

}  // namespace velmora::mailbox
