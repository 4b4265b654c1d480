/*
 * Keeps the process-wide credential store in one slot guarded by a mutex. The slot starts with a
 * fallback store whose calls all fail, and selecting null puts such a store back, so callers get a
 * usable object in either case.
 */
#include "core/platform/credential_store.h"

#include <mutex>

namespace velmora::platform {

namespace {

class UnavailableStore final : public CredentialStore {
 public:
  std::expected<CredentialItem, CredentialError> read_item(std::string_view, std::string_view) override {
    return fail();
  }
  std::expected<void, CredentialError> write_item(std::string_view, std::string_view, std::string_view,
                                                  const CredentialAttributes&) override {
    return fail();
  }
  std::expected<void, CredentialError> remove(std::string_view, std::string_view) override { return fail(); }

 private:
  // The kind is failure, not no_entry, so that a caller cannot mistake an absent store for an
  // absent item.
  static std::unexpected<CredentialError> fail() {
    return std::unexpected(CredentialError{CredentialError::Kind::failure, "no secure credential store is available"});
  }
};

std::mutex store_mutex;
// The store is built on the first call. Callers must hold store_mutex while they use the returned
// reference.
std::shared_ptr<CredentialStore>& store_slot() {
  static std::shared_ptr<CredentialStore> store = std::make_shared<UnavailableStore>();
  return store;
}

}  // namespace

void set_default_credential_store(std::shared_ptr<CredentialStore> store) {
  std::lock_guard lock(store_mutex);
  store_slot() = store ? std::move(store) : std::make_shared<UnavailableStore>();
}

// Returns a shared pointer by value, so a caller's store stays alive after another is selected.
// The lock covers the slot, not calls on the store.
std::shared_ptr<CredentialStore> default_credential_store() {
  std::lock_guard lock(store_mutex);
  return store_slot();
}

}  // namespace velmora::platform
