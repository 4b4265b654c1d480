#pragma once
// The SMTP password of each sender account in the operating-system credential store (service
// "com.velmora.desktop.smtp", account = the normalised account key), with two process-wide caches
// in front of it: the passwords read or saved, and whether a password is stored.
// Passwords are never logged and never returned to the interface layer. Each password is bound to
// the servers it was entered for (smtp_credential_binding.h): read_smtp_password_for checks the
// server a caller names before handing the password out.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/mail/smtp_credential_binding.h"
#include "core/platform/credential_store.h"

namespace velmora::mail {

inline constexpr std::string_view kSmtpCredentialService = "com.velmora.desktop.smtp";

// The store item of one account.
struct SmtpKeychainEntry {
  std::shared_ptr<platform::CredentialStore> store;
  std::string service;
  std::string account;  // the normalised account key
};

std::expected<SmtpKeychainEntry, std::string> create_smtp_keychain_entry(std::string_view account_key);

// From the runtime cache when held there, else from the store (and then cached). Does not look at
// the binding: every caller that sends the password somewhere uses read_smtp_password_for.
std::expected<std::string, std::string> read_smtp_password(std::string_view account_key);

// The password, when it may be sent to this endpoint for this use; an item that binds on first use
// is bound to the endpoint here (written to the store first). Otherwise the error asks for the
// password again.
std::expected<std::string, std::string> read_smtp_password_for(std::string_view account_key, CredentialUse use,
                                                               const CredentialEndpoint& endpoint);

// Stores the password with the endpoints it was entered for. Without any endpoint the item binds
// on first use, as an item stored before binding did.
std::expected<void, std::string> save_smtp_password(std::string_view account_key, std::string_view password,
                                                    const CredentialBinding& binding = {});

// Whether an item existed.
std::expected<bool, std::string> delete_smtp_password(std::string_view account_key);

// From the presence cache when it holds an answer, else from the store (and then cached).
std::expected<bool, std::string> smtp_password_exists(std::string_view account_key);

// Insert or replace; a key that does not normalise is ignored.
void cache_smtp_runtime_password(std::string_view account_key, std::string_view password);
void cache_smtp_credential_presence(std::string_view account_key, bool present);

}  // namespace velmora::mail
