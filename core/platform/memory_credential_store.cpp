/*
 * Keeps credentials in a map behind one mutex, which each public method locks on entry. Reading,
 * writing and removing go through the same steps: count the call, return the injected failure if
 * one is set, and only then touch the map. The peek methods and item_count skip the first two
 * steps, so a test can look at the contents without disturbing what it measures.
 */
#include "core/platform/memory_credential_store.h"

namespace velmora::platform {

namespace {

std::unexpected<CredentialError> failure(const std::string& text) {
  return std::unexpected(CredentialError{CredentialError::Kind::failure, text});
}

// A kind of its own, so callers can tell an absent item from a store that does not work.
std::unexpected<CredentialError> no_entry() {
  return std::unexpected(
      CredentialError{CredentialError::Kind::no_entry, "no matching item was found in the in-memory credential store"});
}

}  // namespace

// A pair keeps the two parts apart: ("a", "bc") and ("ab", "c") are different items, which joined
// strings would confuse.
MemoryCredentialStore::Key MemoryCredentialStore::key_of(std::string_view service, std::string_view account) {
  return {std::string(service), std::string(account)};
}

std::expected<CredentialItem, CredentialError> MemoryCredentialStore::read_item(std::string_view service,
                                                                                std::string_view account) {
  std::lock_guard lock(mutex_);
  ++reads_;
  // Tested before the lookup, so an injected failure also hides whether the item exists.
  if (read_failure_) return failure(*read_failure_);
  auto it = items_.find(key_of(service, account));
  if (it == items_.end()) return no_entry();
  // Returns a copy, which stays valid after the lock is released and the item is changed or
  // removed.
  return it->second;
}

std::expected<void, CredentialError> MemoryCredentialStore::write_item(std::string_view service,
                                                                       std::string_view account, std::string_view secret,
                                                                       const CredentialAttributes& attributes) {
  std::lock_guard lock(mutex_);
  ++writes_;
  if (write_failure_) return failure(*write_failure_);
  // Only attributes named in kCredentialAttributeNames are stored; others are dropped without an
  // error, and a listed name the caller left out is simply absent.
  CredentialItem item{std::string(secret), {}};
  for (const auto name : kCredentialAttributeNames)
    if (auto it = attributes.find(std::string(name)); it != attributes.end()) item.attributes.insert(*it);
  // Replaces the whole item, so attributes of an earlier write do not survive a later one without
  // them.
  items_.insert_or_assign(key_of(service, account), std::move(item));
  return {};
}

std::expected<void, CredentialError> MemoryCredentialStore::remove(std::string_view service,
                                                                   std::string_view account) {
  std::lock_guard lock(mutex_);
  ++removes_;
  if (remove_failure_) return failure(*remove_failure_);
  // erase returns the number of items removed, 0 or 1, so removing the same item twice gives
  // no_entry the second time.
  if (items_.erase(key_of(service, account)) == 0) return no_entry();
  return {};
}

// Each operation has its own slot, so failing writes leave reads working. The optional is what
// gets tested, not its text: an empty string still makes the operation fail.
void MemoryCredentialStore::set_failure(Operation operation, std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  switch (operation) {
    case Operation::read:
      read_failure_ = std::move(text);
      break;
    case Operation::write:
      write_failure_ = std::move(text);
      break;
    case Operation::remove:
      remove_failure_ = std::move(text);
      break;
  }
}

std::size_t MemoryCredentialStore::read_count() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

std::size_t MemoryCredentialStore::write_count() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::size_t MemoryCredentialStore::remove_count() const {
  std::lock_guard lock(mutex_);
  return removes_;
}

// An item with an empty secret gives an empty string; std::nullopt means there is no item.
std::optional<std::string> MemoryCredentialStore::peek(std::string_view service, std::string_view account) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find(key_of(service, account));
  if (it == items_.end()) return std::nullopt;
  return it->second.secret;
}

// As with peek, an item stored without attributes gives an empty map, not std::nullopt.
std::optional<CredentialAttributes> MemoryCredentialStore::peek_attributes(std::string_view service,
                                                                           std::string_view account) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find(key_of(service, account));
  if (it == items_.end()) return std::nullopt;
  return it->second.attributes;
}

std::size_t MemoryCredentialStore::item_count() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

}  // namespace velmora::platform
