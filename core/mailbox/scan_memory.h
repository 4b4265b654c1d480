#pragma once
// What a scan has seen of a mailbox, kept between scans for as long as the process runs: per
// mailbox (server, port and user), the UIDVALIDITY and, for each UID of the last window, what the
// scan's rules gave for that message (an event or none). A message is the same message for as long
// as its UID is under the same UIDVALIDITY, so its outcome is recalled instead of fetching and
// reading it again. A changed UIDVALIDITY starts afresh; a UID that left the window is forgotten.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/mailbox/imap_configuration.h"
#include "core/mailbox/unicode_text.h"

namespace velmora::mailbox {

template <typename Event>
class ScanMemory {
 public:
  struct Mailbox {
    std::uint32_t uid_validity = 0;
    std::map<std::uint32_t, std::optional<Event>> outcomes;

    bool seen(std::uint32_t validity, std::uint32_t uid) const {
      return validity == uid_validity && outcomes.count(uid) > 0;
    }
  };

  // The mailbox's record as it stands (empty when none).
  Mailbox recall(const ImapConfiguration& configuration) {
    const std::lock_guard lock(mutex_);
    auto found = mailboxes_.find(key(configuration));
    return found == mailboxes_.end() ? Mailbox{} : found->second;
  }

  // Replaces the mailbox's record with the outcomes of the window just read.
  void keep(const ImapConfiguration& configuration, Mailbox mailbox) {
    const std::lock_guard lock(mutex_);
    mailboxes_[key(configuration)] = std::move(mailbox);
  }

  void forget_all() {
    const std::lock_guard lock(mutex_);
    mailboxes_.clear();
  }

 private:
  static std::string key(const ImapConfiguration& configuration) {
    return lower_case(trim_white_space(configuration.host)) + '\n' + std::to_string(configuration.port) + '\n' +
           std::string(trim_white_space(configuration.username)) + "\nINBOX";
  }

  std::mutex mutex_;
  std::map<std::string, Mailbox> mailboxes_;
};

}  // namespace velmora::mailbox
