#include "core/platform/secret_service_store.h"

#include <libsecret/secret.h>

#include <gio/gio.h>
#include <glib.h>

namespace velmora::platform {

namespace {

const SecretSchema* credential_schema() {
  static const SecretSchema schema = {
      "com.velmora.desktop.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"binding", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"smtp-host", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"smtp-port", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"smtp-user", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"imap-host", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"imap-port", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"imap-user", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Owns a GError and hands out its message.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() { g_clear_error(&error_); }

  GError** out() { return &error_; }
  bool set() const { return error_ != nullptr; }
  // The item found was removed before its secret was read (it was being replaced).
  bool item_vanished() const {
    if (!error_) return false;
    if (g_error_matches(error_, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) return true;
    // gnome-keyring answers a call on a removed item's path with UnknownMethod ("No such secret item").
    if (g_error_matches(error_, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
        g_error_matches(error_, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT))
      return true;
    gchar* remote = g_dbus_error_get_remote_error(error_);
    const bool vanished = remote && std::string_view(remote).ends_with(".NoSuchObject");
    g_free(remote);
    return vanished;
  }
  std::string message(std::string_view fallback) const {
    if (error_ && error_->message) return error_->message;
    return std::string(fallback);
  }

 private:
  GError* error_ = nullptr;
};

struct HashTableDeleter {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

struct SecretValueDeleter {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;

std::unexpected<CredentialError> failure(std::string text) {
  return std::unexpected(CredentialError{CredentialError::Kind::failure, std::move(text)});
}

std::unexpected<CredentialError> no_entry() {
  return std::unexpected(
      CredentialError{CredentialError::Kind::no_entry, "no matching item was found in the Secret Service"});
}

// libsecret takes NUL-terminated UTF-8 attribute values: a name that is not valid UTF-8 or holds
// a NUL byte would be refused or cut short and could address another item.
std::expected<void, CredentialError> check_name(std::string_view what, std::string_view value) {
  if (value.find('\0') != std::string_view::npos)
    return failure("the credential " + std::string(what) + " contains a NUL character");
  if (!g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr))
    return failure("the credential " + std::string(what) + " is not valid UTF-8");
  return {};
}

std::expected<Attributes, CredentialError> attributes_for(std::string_view service, std::string_view account) {
  if (auto ok = check_name("service", service); !ok) return std::unexpected(ok.error());
  if (auto ok = check_name("account", account); !ok) return std::unexpected(ok.error());
  Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(table.get(), g_strdup("service"), g_strndup(service.data(), service.size()));
  g_hash_table_insert(table.get(), g_strdup("account"), g_strndup(account.data(), account.size()));
  return table;
}

struct ItemListDeleter {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListDeleter>;

// The item's attributes other than service and account (and the schema name the service adds).
CredentialAttributes extra_attributes(SecretItem* item) {
  CredentialAttributes extra;
  Attributes all(secret_item_get_attributes(item));
  if (!all) return extra;
  for (const auto name : kCredentialAttributeNames) {
    const std::string key(name);
    if (auto* value = static_cast<const char*>(g_hash_table_lookup(all.get(), key.c_str()))) extra[key] = value;
  }
  return extra;
}

// Of several items under one service and account (a replacement interrupted between storing the
// new item and removing the old one), the one modified last.
SecretItem* newest_item(GList* items) {
  SecretItem* newest = nullptr;
  for (GList* at = items; at; at = at->next) {
    auto* item = static_cast<SecretItem*>(at->data);
    if (!newest || secret_item_get_modified(item) > secret_item_get_modified(newest)) newest = item;
  }
  return newest;
}

}  // namespace

struct SecretServiceStore::Connection {
  SecretService* service = nullptr;
  ~Connection() {
    if (service) g_object_unref(service);
  }
};

std::string secret_item_label(std::string_view service, std::string_view account) {
  return "Velmora: " + std::string(service) + " (" + std::string(account) + ")";
}

std::expected<std::shared_ptr<SecretServiceStore>, std::string> SecretServiceStore::connect() {
  ErrorSlot error;
  // Opening a session is a real round trip to the service, so an absent bus or an absent
  // service shows here rather than at the first read.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out());
  if (!service) return std::unexpected(error.message("the Secret Service could not be reached"));
  auto connection = std::make_unique<Connection>();
  connection->service = service;
  return std::shared_ptr<SecretServiceStore>(new SecretServiceStore(std::move(connection)));
}

SecretServiceStore::SecretServiceStore(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

SecretServiceStore::~SecretServiceStore() = default;

std::expected<CredentialItem, CredentialError> SecretServiceStore::read_item(std::string_view service,
                                                                             std::string_view account) {
  auto attributes = attributes_for(service, account);
  if (!attributes) return std::unexpected(attributes.error());
  const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
  // A write replaces an item with other attributes by storing the new one and then removing the
  // old: a search in between may find the old one gone by the time its secret is loaded. Search
  // again then, after a pause that doubles each time (1 ms to 64 ms), so that a run of
  // replacements one after another cannot catch every attempt in the same gap.
  constexpr int kAttempts = 8;
  const auto pause = [](int attempt) { g_usleep(static_cast<gulong>(1000) << (attempt - 1)); };
  for (int attempt = 1;; ++attempt) {
    ErrorSlot error;
    ItemList items(secret_service_search_sync(connection_->service, credential_schema(), attributes->get(), flags,
                                              nullptr, error.out()));
    if (error.set()) {
      if (error.item_vanished() && attempt < kAttempts) {
        pause(attempt);
        continue;
      }
      return failure(error.message(""));
    }
    SecretItem* item = newest_item(items.get());
    if (!item) return no_entry();
    SecretValuePtr value(secret_item_get_secret(item));
    // Items modified within the same second tie, and the newest may then be the replaced one,
    // removed before its secret was loaded: the newest item whose secret was loaded stands then.
    if (!value) {
      for (GList* at = items.get(); at; at = at->next) {
        auto* other = static_cast<SecretItem*>(at->data);
        if (value && secret_item_get_modified(other) <= secret_item_get_modified(item)) continue;
        SecretValuePtr loaded(secret_item_get_secret(other));
        if (!loaded) continue;
        item = other;
        value = std::move(loaded);
      }
    }
    if (!value) {
      if (attempt < kAttempts) {
        pause(attempt);
        continue;
      }
      return failure("the Secret Service item is locked or its secret could not be loaded");
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return CredentialItem{std::string(bytes, length), extra_attributes(item)};
  }
}

std::expected<void, CredentialError> SecretServiceStore::write_item(std::string_view service, std::string_view account,
                                                                    std::string_view secret,
                                                                    const CredentialAttributes& extra) {
  auto attributes = attributes_for(service, account);
  if (!attributes) return std::unexpected(attributes.error());
  Attributes full(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(full.get(), g_strdup("service"), g_strndup(service.data(), service.size()));
  g_hash_table_insert(full.get(), g_strdup("account"), g_strndup(account.data(), account.size()));
  CredentialAttributes kept;
  for (const auto name : kCredentialAttributeNames) {
    auto it = extra.find(std::string(name));
    if (it == extra.end()) continue;
    if (auto ok = check_name(it->first, it->second); !ok) return std::unexpected(ok.error());
    g_hash_table_insert(full.get(), g_strdup(it->first.c_str()), g_strdup(it->second.c_str()));
    kept.insert(*it);
  }
  const std::string label = secret_item_label(service, account);
  SecretValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  ErrorSlot error;
  // An item with exactly these attributes has its secret replaced; an item of this service and
  // account with other attributes is removed once the new one is stored.
  const gboolean stored = secret_password_storev_binary_sync(credential_schema(), full.get(), SECRET_COLLECTION_DEFAULT,
                                                             label.c_str(), value.get(), nullptr, error.out());
  if (!stored) return failure(error.message("the Secret Service did not store the item"));
  ErrorSlot search_error;
  ItemList items(secret_service_search_sync(connection_->service, credential_schema(), attributes->get(),
                                            SECRET_SEARCH_ALL, nullptr, search_error.out()));
  for (GList* at = items.get(); at; at = at->next) {
    auto* item = static_cast<SecretItem*>(at->data);
    if (extra_attributes(item) == kept) continue;
    ErrorSlot delete_error;
    secret_item_delete_sync(item, nullptr, delete_error.out());
  }
  return {};
}

std::expected<void, CredentialError> SecretServiceStore::remove(std::string_view service, std::string_view account) {
  auto attributes = attributes_for(service, account);
  if (!attributes) return std::unexpected(attributes.error());
  ErrorSlot error;
  const gboolean removed = secret_password_clearv_sync(credential_schema(), attributes->get(), nullptr, error.out());
  if (error.set()) return failure(error.message(""));
  if (!removed) return no_entry();
  return {};
}

}  // namespace velmora::platform
