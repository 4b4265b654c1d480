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
    std::deque<FetchedMessage> messages;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::shared_ptr<Joined>> joined;
  std::optional<std::expected<InboxState, std::string>> outcome;
};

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
                                              const std::function<void(FetchedMessage&)>& visit) {
  std::unique_lock lock(read.mutex);
  for (;;) {
    read.changed.wait(lock, [&] { return !own->messages.empty() || read.outcome.has_value(); });
    while (!own->messages.empty()) {
      FetchedMessage message = std::move(own->messages.front());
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
                                                            const std::function<void(FetchedMessage&)>& visit) {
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
  auto outcome = read_alone(configuration, password, n, [&](FetchedMessage& message) {
    if (!closed) {
      close_to_joiners(key, *read);
      closed = true;
    }
    bool joined = false;
    {
      std::lock_guard lock(read->mutex);
      for (auto& other : read->joined) other->messages.push_back(message);
      joined = !read->joined.empty();
    }
    if (joined) read->changed.notify_all();
    visit(message);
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
