#include "core/mailbox/recent_messages.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/mailbox/imap_session.h"

namespace velmora::mailbox {

namespace {

// A read of the newest messages that a second read of the same window, with the same settings and
// password, may join while the first has not received a message yet (while it is listed in
// `reads_in_progress`): the bounce scan and the reply scan of one sync start together and then take
// one session. Each joined read gets its own copy of every message as it arrives, and the read's
// outcome.
struct SharedRead {
  struct Joined {
    std::deque<RecentMessage> messages;
    SeenBefore seen;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::shared_ptr<Joined>> joined;
  std::optional<std::expected<RecentRead, std::string>> outcome;
};

// The bytes of the messages handed over that some read still holds.
struct HeldBytes {
  std::mutex mutex;
  std::condition_variable released;
  std::size_t bytes = 0;

  void wait_until_at_most(std::size_t allowance) {
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return bytes <= allowance; });
  }
};

// The message's bytes, counted in `held` until the last holder lets them go.
std::shared_ptr<const std::string> hold(const std::shared_ptr<HeldBytes>& held, std::string&& bytes) {
  const std::size_t size = bytes.size();
  {
    std::lock_guard lock(held->mutex);
    held->bytes += size;
  }
  return std::shared_ptr<const std::string>(new std::string(std::move(bytes)), [held, size](const std::string* gone) {
    delete gone;
    {
      std::lock_guard lock(held->mutex);
      held->bytes -= size;
    }
    held->released.notify_all();
  });
}

std::mutex reads_mutex;
std::map<std::string, std::shared_ptr<SharedRead>>& reads_in_progress() {
  static auto* reads = new std::map<std::string, std::shared_ptr<SharedRead>>();
  return *reads;
}

// The settings, password and window that make two reads the same read.
std::string read_key(const ImapConfiguration& configuration, std::string_view password, std::uint32_t n) {
  std::string key;
  for (std::string_view part : {std::string_view(configuration.host), std::string_view(configuration.username), password}) {
    key += std::to_string(part.size());
    key += ':';
    key += part;
  }
  key += std::to_string(configuration.port) + ':' + std::to_string(static_cast<int>(configuration.security)) + ':' +
         std::to_string(configuration.timeout_seconds.value_or(0)) + ':' + std::to_string(n);
  return key;
}

void close_to_joiners(const std::string& key, const SharedRead& read) {
  std::lock_guard lock(reads_mutex);
  auto& reads = reads_in_progress();
  auto found = reads.find(key);
  if (found != reads.end() && found->second.get() == &read) reads.erase(found);
}

std::expected<RecentRead, std::string> follow(SharedRead& read, const std::shared_ptr<SharedRead::Joined>& own,
                                              const std::function<void(RecentMessage&)>& visit) {
  std::unique_lock lock(read.mutex);
  for (;;) {
    read.changed.wait(lock, [&] { return !own->messages.empty() || read.outcome.has_value(); });
    while (!own->messages.empty()) {
      RecentMessage message = std::move(own->messages.front());
      own->messages.pop_front();
      lock.unlock();
      visit(message);
      lock.lock();
    }
    if (read.outcome) return *read.outcome;
  }
}

// A sequence set of the given ascending numbers, runs written as ranges: "3,5:9".
std::string sequence_set(const std::vector<std::uint32_t>& numbers) {
  std::string set;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!set.empty()) set += ',';
    set += std::to_string(numbers[i]);
    if (j > i) set += ':' + std::to_string(numbers[j]);
    i = j + 1;
  }
  return set;
}

// `listed` is asked, once the session is open, which messages every read has seen (nothing: none).
std::expected<RecentRead, std::string> read_alone(const ImapConfiguration& configuration, std::string_view password,
                                                  std::uint32_t n, const std::function<SeenBefore()>& listed,
                                                  const std::function<void(RecentMessage&&, std::optional<std::string>&&)>& hand_over) {
  auto session = open_imap_session(configuration, password, ConnectorOrder::after_connection);
  if (!session) return std::unexpected(session.error());
  const std::optional<std::uint32_t> validity = session->client().uid_validity();
  const SeenBefore seen = listed();
  if (session->exists() == 0) {
    (void)session->client().send_logout();
    return RecentRead{InboxState::empty, validity};
  }
  const std::uint32_t asked = std::min(n, session->exists());
  const std::string range = newest_range(session->exists(), n);
  const auto failed = [](const std::string& error) {
    return std::unexpected("Could not read recent mailbox messages: " + error);
  };

  if (!validity || !seen) {
    auto fetched = session->client().fetch(range, "(UID RFC822)", asked, [&](FetchedMessage& message) {
      hand_over(RecentMessage{message.uid, nullptr, false}, std::move(message.rfc822));
    });
    if (!fetched) return failed(fetched.error());
    (void)session->client().send_logout();
    return RecentRead{InboxState::read, validity};
  }

  // The window's UIDs first; then only the messages not seen before, whole. The seen ones are
  // handed over in their place among them.
  struct Listed {
    std::uint32_t sequence;
    std::optional<std::uint32_t> uid;
    bool seen;
  };
  std::vector<Listed> window;
  auto listing = session->client().fetch(range, "(UID)", asked, [&](FetchedMessage& message) {
    const bool known = message.uid && !message.rfc822 && seen(*validity, *message.uid);
    window.push_back(Listed{message.sequence, message.uid, known});
  });
  if (!listing) return failed(listing.error());
  std::stable_sort(window.begin(), window.end(), [](const Listed& a, const Listed& b) { return a.sequence < b.sequence; });
  std::vector<std::uint32_t> wanted;
  for (const Listed& entry : window)
    if (!entry.seen && (wanted.empty() || wanted.back() != entry.sequence)) wanted.push_back(entry.sequence);

  std::size_t next = 0;
  const auto hand_over_seen_before = [&](std::uint32_t sequence) {
    for (; next < window.size() && window[next].sequence < sequence; ++next)
      if (window[next].seen) hand_over(RecentMessage{window[next].uid, nullptr, true}, std::nullopt);
  };
  if (!wanted.empty()) {
    auto fetched = session->client().fetch(sequence_set(wanted), "(UID RFC822)", static_cast<std::uint32_t>(wanted.size()),
                                           [&](FetchedMessage& message) {
                                             hand_over_seen_before(message.sequence);
                                             hand_over(RecentMessage{message.uid, nullptr, false}, std::move(message.rfc822));
                                           });
    if (!fetched) return failed(fetched.error());
  }
  hand_over_seen_before(UINT32_MAX);
  (void)session->client().send_logout();
  return RecentRead{InboxState::read, validity};
}

}  // namespace

std::string newest_range(std::uint32_t exists, std::uint32_t count) {
  const std::uint32_t first = (exists > count ? exists - count : 0) + 1;
  return std::to_string(first) + ":" + std::to_string(exists);
}

std::expected<RecentRead, std::string> read_recent_messages(const ImapConfiguration& configuration,
                                                            std::string_view password, std::uint32_t count,
                                                            const std::function<void(RecentMessage&)>& visit,
                                                            const SeenBefore& seen) {
  const std::uint32_t n = std::clamp<std::uint32_t>(count, 1, 100);
  const std::string key = read_key(configuration, password, n);
  std::shared_ptr<SharedRead> read;
  std::shared_ptr<SharedRead::Joined> own;
  {
    std::lock_guard lock(reads_mutex);
    auto& reads = reads_in_progress();
    auto found = reads.find(key);
    if (found != reads.end()) {
      read = found->second;
      own = std::make_shared<SharedRead::Joined>();
      own->seen = seen;
      std::lock_guard read_lock(read->mutex);
      read->joined.push_back(own);
    } else {
      read = std::make_shared<SharedRead>();
      reads.emplace(key, read);
    }
  }
  if (own) return follow(*read, own, visit);

  // Once the window is listed no other read joins; a message is left unfetched only when every
  // read of the window has seen it.
  // Without a `seen` of its own the read fetches every message, so a read may still join it
  // until its first message.
  const auto listed = [&]() -> SeenBefore {
    if (!seen) return nullptr;
    close_to_joiners(key, *read);
    std::vector<SeenBefore> all{seen};
    {
      std::lock_guard lock(read->mutex);
      for (const auto& other : read->joined) all.push_back(other->seen);
    }
    for (const SeenBefore& one : all)
      if (!one) return nullptr;
    return [all](std::uint32_t validity, std::uint32_t uid) {
      return std::all_of(all.begin(), all.end(), [&](const SeenBefore& one) { return one(validity, uid); });
    };
  };
  auto held = std::make_shared<HeldBytes>();
  auto outcome = read_alone(configuration, password, n, listed,
                            [&](RecentMessage&& message, std::optional<std::string>&& bytes) {
    close_to_joiners(key, *read);
    if (bytes) message.rfc822 = hold(held, std::move(*bytes));
    bytes.reset();
    bool joined = false;
    {
      std::lock_guard lock(read->mutex);
      for (auto& other : read->joined) other->messages.push_back(message);
      joined = !read->joined.empty();
    }
    if (joined) read->changed.notify_all();
    visit(message);
    message.rfc822.reset();
    held->wait_until_at_most(held_bytes_allowance);
  });
  close_to_joiners(key, *read);
  {
    std::lock_guard lock(read->mutex);
    read->outcome = outcome;
  }
  read->changed.notify_all();
  return outcome;
}

}  // namespace velmora::mailbox
