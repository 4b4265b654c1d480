/*
 * Reads, writes and removes one secret per account in the operating-system store and remembers the
 * answers in two process-wide caches. Both caches use the normalised key, so different spellings
 * of one account meet in the same entry. Changes go to the store first and reach the caches only
 * once the store has accepted them, so a failed write or delete leaves the remembered answers
 * standing. Handing a password out for a named server adds a binding check between the lookup and
 * the return.
 */
#include "core/mail/smtp_password_store.h"

#include "core/mail/account_key.h"
#include "core/mail/process_cache.h"

namespace velmora::mail {

namespace {

// The binding stays beside the password so that a cache hit can be checked against a server
// without going back to the store.
struct StoredPassword {
  std::string password;
  CredentialBinding binding;
};

ProcessCache<StoredPassword>& runtime_password_cache() {
  static ProcessCache<StoredPassword> cache;
  return cache;
}

ProcessCache<bool>& credential_presence_cache() {
  static ProcessCache<bool> cache;
  return cache;
}

}  // namespace

// The key is checked before the store is asked for, so a bad key is reported even when no store is
// selected. Callers also pass keys that are already normalised, so normalising twice must give the
// same key.
std::expected<SmtpKeychainEntry, std::string> create_smtp_keychain_entry(std::string_view account_key) {
  auto key = normalize_account_key(account_key);
  if (!key) return std::unexpected(key.error());
  auto store = platform::default_credential_store();
  if (!store)
    return std::unexpected(std::string("Could not access the operating-system credential store: no credential store is selected"));
  return SmtpKeychainEntry{std::move(store), std::string(kSmtpCredentialService), std::move(*key)};
}

namespace {

// Expects a normalised key, since the cache is searched with it as given. A missing item or a
// failure is returned without being remembered, so the next call asks the store again.
std::expected<StoredPassword, std::string> read_stored_password(const std::string& key) {
  if (auto cached = runtime_password_cache().find(key)) return std::move(*cached);
  auto entry = create_smtp_keychain_entry(key);
  if (!entry) return std::unexpected(entry.error());
  auto item = entry->store->read_item(entry->service, entry->account);
  if (!item) {
    if (item.error().is_no_entry())
      return std::unexpected(std::string("No saved SMTP credential was found for this sender account."));
    return std::unexpected("Could not read the SMTP password from secure storage: " + item.error().text);
  }
  StoredPassword stored{std::move(item->secret), binding_of(item->attributes)};
  runtime_password_cache().put(key, stored);
  credential_presence_cache().put(key, true);
  return stored;
}

}  // namespace

std::expected<std::string, std::string> read_smtp_password(std::string_view account_key) {
  auto key = normalize_account_key(account_key);
  if (!key) return std::unexpected(key.error());
  auto stored = read_stored_password(*key);
  if (!stored) return std::unexpected(stored.error());
  return std::move(stored->password);
}

// An item with no binding yet for this use is written back with the endpoint before the password
// is returned; if that write fails, the caller gets the error and no password.
std::expected<std::string, std::string> read_smtp_password_for(std::string_view account_key, CredentialUse use,
                                                               const CredentialEndpoint& endpoint) {
  auto key = normalize_account_key(account_key);
  if (!key) return std::unexpected(key.error());
  auto stored = read_stored_password(*key);
  if (!stored) return std::unexpected(stored.error());
  // Settings without a server cannot connect anywhere: their own checks refuse them next, with
  // their own texts.
  if (endpoint.host.empty() || endpoint.port == 0) return std::move(stored->password);
  switch (check_binding(stored->binding, use, endpoint)) {
    case BindingCheck::allowed:
      return std::move(stored->password);
    case BindingCheck::refused:
      return std::unexpected(unbound_endpoint_error(use, endpoint));
    case BindingCheck::bind_first_use:
      break;
  }
  // Without a user name nothing logs in, so nothing is bound.
  if (endpoint.username.empty()) return std::move(stored->password);
  // Bound in the store before the password leaves, so the binding outlives this process.
  stored->binding.endpoint(use) = endpoint;
  // The lookup above may have been answered from memory, so the store entry is built here.
  auto entry = create_smtp_keychain_entry(*key);
  if (!entry) return std::unexpected(entry.error());
  if (auto written = entry->store->write_item(entry->service, entry->account, stored->password,
                                              binding_attributes(stored->binding));
      !written)
    return std::unexpected("Could not save the SMTP password securely: " + written.error().text);
  // Without this the cache would keep the unbound copy, and the next call could bind the item to a
  // different server.
  runtime_password_cache().put(*key, *stored);
  return std::move(stored->password);
}

std::expected<void, std::string> save_smtp_password(std::string_view account_key, std::string_view password,
                                                    const CredentialBinding& binding) {
  if (password.empty()) return std::unexpected(std::string("SMTP password cannot be empty."));
  auto entry = create_smtp_keychain_entry(account_key);
  if (!entry) return std::unexpected(entry.error());
  CredentialBinding stored_binding = binding;
  // Derived from the endpoints, whatever the caller put in the flag: an SMTP endpoint alone gives
  // true, no endpoint gives false.
  stored_binding.entered_for_endpoints = binding.smtp.has_value() || binding.imap.has_value();
  if (auto written = entry->store->write_item(entry->service, entry->account, password, binding_attributes(stored_binding));
      !written)
    return std::unexpected("Could not save the SMTP password securely: " + written.error().text);
  runtime_password_cache().put(entry->account, StoredPassword{std::string(password), stored_binding});
  credential_presence_cache().put(entry->account, true);
  return {};
}

// A missing item counts as success with the answer false; the caches are updated then too, because
// the item may have been removed outside this process.
std::expected<bool, std::string> delete_smtp_password(std::string_view account_key) {
  auto entry = create_smtp_keychain_entry(account_key);
  if (!entry) return std::unexpected(entry.error());
  bool existed = true;
  if (auto removed = entry->store->remove(entry->service, entry->account); !removed) {
    if (!removed.error().is_no_entry())
      return std::unexpected("Could not delete the secure SMTP credential: " + removed.error().text);
    existed = false;
  }
  runtime_password_cache().erase(entry->account);
  credential_presence_cache().put(entry->account, false);
  return existed;
}

std::expected<bool, std::string> smtp_password_exists(std::string_view account_key) {
  auto key = normalize_account_key(account_key);
  if (!key) return std::unexpected(key.error());
  if (auto cached = credential_presence_cache().find(*key)) return *cached;

  auto entry = create_smtp_keychain_entry(*key);
  if (!entry) return std::unexpected(entry.error());
  bool present = true;
  if (auto secret = entry->store->read(entry->service, entry->account); !secret) {
    if (!secret.error().is_no_entry())
      return std::unexpected("Could not inspect secure SMTP credential storage: " + secret.error().text);
    present = false;
  }
  // Both answers are remembered, failures are not. The secret read above is dropped and does not
  // enter the password cache.
  credential_presence_cache().put(*key, present);
  return present;
}

// The password is cached with the binding already cached for the key (none: bound on first use).
void cache_smtp_runtime_password(std::string_view account_key, std::string_view password) {
  auto key = normalize_account_key(account_key);
  if (!key) return;
  // Keeping the cached binding means that a replaced password stays tied to the same servers.
  auto cached = runtime_password_cache().find(*key);
  runtime_password_cache().put(*key, StoredPassword{std::string(password), cached ? cached->binding : CredentialBinding{}});
}

void cache_smtp_credential_presence(std::string_view account_key, bool present) {
  if (auto key = normalize_account_key(account_key)) credential_presence_cache().put(*key, present);
}

}  // namespace velmora::mail
