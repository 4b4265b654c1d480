#pragma once
// A process-wide map behind its own mutex, held only for one lookup, insert or removal. When an
// operation fails while the lock is held (an exception from the map or from copying a value), the
// cache is marked unusable for the rest of the process: lookups miss and changes are skipped, so
// callers fall back to the slower source behind the cache.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace velmora::mail {

template <class Value>
class ProcessCache {
 public:
  std::optional<Value> find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (unusable_) return std::nullopt;
    try {
      auto it = entries_.find(key);
      if (it == entries_.end()) return std::nullopt;
      return std::optional<Value>(it->second);
    } catch (...) {
      unusable_ = true;
      return std::nullopt;
    }
  }

  // Returns false when the cache is unusable (or became so during this call).
  bool put(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    if (unusable_) return false;
    try {
      entries_.insert_or_assign(key, std::move(value));
      return true;
    } catch (...) {
      unusable_ = true;
      return false;
    }
  }

  void erase(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (unusable_) return;
    try {
      entries_.erase(key);
    } catch (...) {
      unusable_ = true;
    }
  }

  // Runs `change(entries)` under the lock; an exception marks the cache unusable and returns
  // std::nullopt. Used for the compare-and-insert of the transport cache.
  template <class Change>
  auto with_entries(Change&& change) -> std::optional<decltype(change(std::declval<std::map<std::string, Value>&>()))> {
    std::lock_guard lock(mutex_);
    if (unusable_) return std::nullopt;
    try {
      return change(entries_);
    } catch (...) {
      unusable_ = true;
      return std::nullopt;
    }
  }

  bool unusable() const {
    std::lock_guard lock(mutex_);
    return unusable_;
  }

 private:
  mutable std::mutex mutex_;
  mutable bool unusable_ = false;
  std::map<std::string, Value> entries_;
};

}  // namespace velmora::mail
