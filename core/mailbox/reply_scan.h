#pragma once
// The reply scan: the newest INBOX messages, read-only, turned into one event per message from
// another person (bounces excepted), each marked human or automatic.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/result_records.h"
#include "core/mailbox/imap_configuration.h"
#include "core/mailbox/scan_memory.h"

namespace velmora::mailbox {

// The event of one fetched message, or nothing when it does not parse, is a bounce, has no
// sender address, or comes from the mailbox itself, a mailer daemon or a postmaster.
std::optional<velmora::commands::MailboxReplyEvent> read_reply_event(std::uint32_t uid, std::string_view raw_message,
                                                                     std::string_view own);

// What the scan remembers of the mailboxes it read (see scan_memory.h).
ScanMemory<velmora::commands::MailboxReplyEvent>& reply_scan_memory();

std::expected<velmora::commands::MailboxReplyScanResult, std::string> run_reply_scan(
    const ImapConfiguration& configuration, std::string_view password, std::uint32_t count);

}  // namespace velmora::mailbox
