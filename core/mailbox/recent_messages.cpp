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
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::shared_ptr<Joined>> joined;
  std::optional<std::expected<InboxState, std::string>> outcome;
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

std::expected<InboxState, std::string> follow(SharedRead& read, const std::shared_ptr<SharedRead::Joined>& own,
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

std::expected<InboxState, std::string> read_alone(const ImapConfiguration& configuration, std::string_view password,
                                                  std::uint32_t n, const std::function<void(FetchedMessage&)>& visit) {
  auto session = open_imap_session(configuration, password, ConnectorOrder::after_connection);
  if (!session) return std::unexpected(session.error());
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

}  // namespace

std::string newest_range(std::uint32_t exists, std::uint32_t count) {
  const std::uint32_t first = (exists > count ? exists - count : 0) + 1;
  return std::to_string(first) + ":" + std::to_string(exists);
}

std::expected<InboxState, std::string> read_recent_messages(const ImapConfiguration& configuration,
                                                            std::string_view password, std::uint32_t count,
                                                            const std::function<void(RecentMessage&)>& visit) {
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
      std::lock_guard read_lock(read->mutex);
      read->joined.push_back(own);
    } else {
      read = std::make_shared<SharedRead>();
      reads.emplace(key, read);
    }
  }
  if (own) return follow(*read, own, visit);

  bool closed = false;
  auto held = std::make_shared<HeldBytes>();
  auto outcome = read_alone(configuration, password, n, [&](FetchedMessage& fetched) {
    if (!closed) {
      close_to_joiners(key, *read);
      closed = true;
    }
    RecentMessage message{fetched.uid, nullptr};
    if (fetched.rfc822) message.rfc822 = hold(held, std::move(*fetched.rfc822));
    fetched.rfc822.reset();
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
