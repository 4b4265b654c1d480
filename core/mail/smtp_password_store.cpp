#include "core/mail/smtp_password_store.h"

#include "core/mail/account_key.h"
#include "core/mail/process_cache.h"

namespace velmora::mail {

namespace {

ProcessCache<std::string>& runtime_password_cache() {
  static ProcessCache<std::string> cache;
  return cache;
}

ProcessCache<bool>& credential_presence_cache() {
  static ProcessCache<bool> cache;
  return cache;
}

}  // namespace

std::expected<SmtpKeychainEntry, std::string> create_smtp_keychain_entry(std::string_view account_key) {
  auto key = normalize_account_key(account_key);
  if (!key) return std::unexpected(key.error());
  auto store = platform::default_credential_store();
  if (!store)
    return std::unexpected(std::string("Could not access the operating-system credential store: no credential store is selected"));
  return SmtpKeychainEntry{std::move(store), std::string(kSmtpCredentialService), std::move(*key)};
}

std::expected<std::string, std::string> read_smtp_password(std::string_view account_key) {
  auto key = normalize_account_key(account_key);
  if (!key) return std::unexpected(key.error());
  if (auto cached = runtime_password_cache().find(*key)) return std::move(*cached);

  auto entry = create_smtp_keychain_entry(*key);
  if (!entry) return std::unexpected(entry.error());
  auto secret = entry->store->read(entry->service, entry->account);
  if (!secret) {
    if (secret.error().is_no_entry())
      return std::unexpected(std::string("No saved SMTP credential was found for this sender account."));
    return std::unexpected("Could not read the SMTP password from secure storage: " + secret.error().text);
  }
  runtime_password_cache().put(*key, *secret);
  credential_presence_cache().put(*key, true);
  return std::move(*secret);
}

std::expected<void, std::string> save_smtp_password(std::string_view account_key, std::string_view password) {
  if (password.empty()) return std::unexpected(std::string("SMTP password cannot be empty."));
  auto entry = create_smtp_keychain_entry(account_key);
  if (!entry) return std::unexpected(entry.error());
  if (auto written = entry->store->write(entry->service, entry->account, password); !written)
    return std::unexpected("Could not save the SMTP password securely: " + written.error().text);
  runtime_password_cache().put(entry->account, std::string(password));
  credential_presence_cache().put(entry->account, true);
  return {};
}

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
  credential_presence_cache().put(*key, present);
  return present;
}

void cache_smtp_runtime_password(std::string_view account_key, std::string_view password) {
  if (auto key = normalize_account_key(account_key)) runtime_password_cache().put(*key, std::string(password));
}

void cache_smtp_credential_presence(std::string_view account_key, bool present) {
  if (auto key = normalize_account_key(account_key)) credential_presence_cache().put(*key, present);
}

}  // namespace velmora::mail
