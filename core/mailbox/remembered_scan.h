#pragma once
// One scan of the recent messages with the scan's memory of the mailbox: a message seen before
// under the same UIDVALIDITY gives its remembered outcome without being fetched; the others are
// fetched and read by the scan's rules on the workers as they arrive. The window's outcomes then
// replace what the memory held for the mailbox.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/mailbox/imap_configuration.h"
#include "core/mailbox/message_workers.h"
#include "core/mailbox/recent_messages.h"
#include "core/mailbox/scan_memory.h"

namespace velmora::mailbox {

template <typename Event>
struct RememberedScan {
  InboxState state = InboxState::read;
  std::uint32_t scanned_messages = 0;
  std::vector<Event> events;
};

// `read_event(uid, raw_message)` is the scan's rules for one message: its event, or none.
template <typename Event, typename ReadEvent>
std::expected<RememberedScan<Event>, std::string> scan_with_memory(ScanMemory<Event>& memory,
                                                                   const ImapConfiguration& configuration,
                                                                   std::string_view password, std::uint32_t count,
                                                                   ReadEvent read_event) {
  RememberedScan<Event> result;
  const auto seen = memory.recall(configuration);
  typename ScanMemory<Event>::Mailbox window;
  std::mutex window_mutex;
  // The session's thread reads; the rules run on the workers as the messages arrive.
  MessageWorkers<Event> workers([&](std::uint32_t uid, std::string_view raw_message) {
    std::optional<Event> event = read_event(uid, raw_message);
    const std::lock_guard lock(window_mutex);
    window.outcomes[uid] = event;
    return event;
  });
  auto read = read_recent_messages(
      configuration, password, count,
      [&](RecentMessage& fetched) {
        ++result.scanned_messages;
        if (!fetched.uid) return;
        if (fetched.seen_before) {
          std::optional<Event> event = seen.outcomes.at(*fetched.uid);
          {
            const std::lock_guard lock(window_mutex);
            window.outcomes[*fetched.uid] = event;
          }
          workers.add_known(*fetched.uid, std::move(event));
          return;
        }
        if (!fetched.rfc822) return;
        workers.add(*fetched.uid, std::move(fetched.rfc822));
      },
      seen.outcomes.empty() ? SeenBefore()
                            : SeenBefore([&](std::uint32_t uid_validity, std::uint32_t uid) {
                                return seen.seen(uid_validity, uid);
                              }));
  if (!read) return std::unexpected(read.error());
  result.events = workers.finish();
  result.state = read->state;
  if (read->uid_validity) {
    window.uid_validity = *read->uid_validity;
    memory.keep(configuration, std::move(window));
  }
  return result;
}

}  // namespace velmora::mailbox
