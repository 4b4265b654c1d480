#pragma once
// A scan's rules run on worker threads while the FETCH is still streaming in: the session's
// thread only reads and hands each message over, so parsing and the rules no longer hold up the
// reading, and the last message's work is all that is left once the answer is complete. Events
// come back in the order the messages were handed over, exactly as if each had been read on the
// spot. A message's bytes are kept only until a worker has read them, and the reader waits while
// more than a set amount of bytes is queued unread, so a window of large messages is never held
// in memory at once.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::mailbox {

template <typename Event>
class MessageWorkers {
 public:
  using Rule = std::function<std::optional<Event>(std::uint32_t uid, std::string_view raw_message)>;

  static constexpr unsigned default_threads = 2;
  static constexpr std::size_t default_queued_bytes = std::size_t{16} << 20;

  explicit MessageWorkers(Rule rule, unsigned threads = default_threads,
                          std::size_t queued_bytes = default_queued_bytes)
      : rule_(std::move(rule)), wanted_threads_(threads), queued_bytes_limit_(queued_bytes) {}

  MessageWorkers(const MessageWorkers&) = delete;
  MessageWorkers& operator=(const MessageWorkers&) = delete;

  // Work that was not collected is dropped: messages not yet started are not read.
  ~MessageWorkers() {
    {
      const std::lock_guard lock(mutex_);
      abandoned_ = true;
      closed_ = true;
    }
    work_ready_.notify_all();
    join();
  }

  // Queues one message; the workers start with the first. Waits while the queue is full. The
  // bytes may be shared with another reader of the same message: they are only read, and let go
  // once the rule has run.
  void add(std::uint32_t uid, std::shared_ptr<const std::string> raw_message) {
    if (!raw_message) return;
    if (threads_.empty() && !inline_) start();
    if (inline_) {
      run_inline(uid, *raw_message);
      return;
    }
    {
      std::unique_lock lock(mutex_);
      const std::size_t size = raw_message->size();
      space_.wait(lock, [&] { return queued_bytes_ == 0 || queued_bytes_ + size <= queued_bytes_limit_; });
      queued_bytes_ += size;
      slots_.push_back(Slot{uid, std::move(raw_message), std::nullopt});
    }
    work_ready_.notify_one();
  }
  // Takes the place of a message whose outcome is already known: its event (or none) comes back
  // in its place among the others.
  void add_known(std::uint32_t uid, std::optional<Event> event) {
    if (threads_.empty() && !inline_) start();
    if (inline_) {
      if (event) slots_.push_back(Slot{uid, nullptr, std::move(event)});
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      slots_.push_back(Slot{uid, nullptr, std::move(event)});
    }
    work_ready_.notify_one();
  }
  void add(std::uint32_t uid, std::string raw_message) {
    add(uid, std::make_shared<const std::string>(std::move(raw_message)));
  }

  // Waits for every queued message, taking a share of what is left itself, and returns the
  // events in the order of add(). A failure a worker met (an exception of the rule) is raised here.
  std::vector<Event> finish() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    work_ready_.notify_all();
    if (!threads_.empty()) work();
    join();
    if (failure_) std::rethrow_exception(failure_);
    std::vector<Event> events;
    for (Slot& slot : slots_)
      if (slot.event) events.push_back(std::move(*slot.event));
    slots_.clear();
    return events;
  }

 private:
  struct Slot {
    std::uint32_t uid;
    std::shared_ptr<const std::string> raw_message;
    std::optional<Event> event;
  };

  void start() {
    try {
      for (unsigned i = 0; i < wanted_threads_; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // No thread to be had: the threads that did start carry on; with none, the reader does the work.
    }
    if (threads_.empty()) inline_ = true;
  }

  void run_inline(std::uint32_t uid, const std::string& raw_message) {
    if (failure_) return;
    try {
      if (auto event = rule_(uid, raw_message)) slots_.push_back(Slot{uid, nullptr, std::move(event)});
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [&] { return abandoned_ || next_ < slots_.size() || closed_; });
      if (abandoned_ || (next_ == slots_.size() && closed_)) return;
      Slot& slot = slots_[next_++];  // a deque keeps its elements in place as it grows
      if (!slot.raw_message) continue;  // known already
      std::shared_ptr<const std::string> raw_message = std::move(slot.raw_message);
      const bool failed = failure_ != nullptr;
      lock.unlock();
      std::optional<Event> event;
      std::exception_ptr failure;
      if (!failed) {
        try {
          event = rule_(slot.uid, *raw_message);
        } catch (...) {
          failure = std::current_exception();
        }
      }
      const std::size_t size = raw_message->size();
      raw_message.reset();
      lock.lock();
      slot.event = std::move(event);
      if (failure && !failure_) failure_ = failure;
      queued_bytes_ -= size;
      space_.notify_one();
    }
  }

  void join() {
    for (std::thread& thread : threads_)
      if (thread.joinable()) thread.join();
  }

  Rule rule_;
  const unsigned wanted_threads_;
  const std::size_t queued_bytes_limit_;
  std::vector<std::thread> threads_;
  bool inline_ = false;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable space_;
  std::deque<Slot> slots_;
  std::size_t next_ = 0;
  std::size_t queued_bytes_ = 0;
  bool closed_ = false;
  bool abandoned_ = false;
  std::exception_ptr failure_;
};

}  // namespace velmora::mailbox
