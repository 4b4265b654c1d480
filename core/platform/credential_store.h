#pragma once
// The operating-system credential store: secret texts addressed by service and account. A missing
// item is told apart from every other failure.

#include <array>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace velmora::platform {

struct CredentialError {
  enum class Kind { no_entry, failure };
  Kind kind = Kind::failure;
  std::string text;  // the store's own description of the failure

  bool is_no_entry() const { return kind == Kind::no_entry; }
};

// Texts kept beside the secret in an item (for example what the secret was verified with), by
// name. The names are those of kCredentialAttributeNames; other names are not kept.
using CredentialAttributes = std::map<std::string, std::string>;

inline constexpr std::array<std::string_view, 7> kCredentialAttributeNames = {
    "binding", "smtp-host", "smtp-port", "smtp-user", "imap-host", "imap-port", "imap-user"};

struct CredentialItem {
  std::string secret;
  CredentialAttributes attributes;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual std::expected<CredentialItem, CredentialError> read_item(std::string_view service,
                                                                  std::string_view account) = 0;
  // Creates the item or replaces its secret and its attributes.
  virtual std::expected<void, CredentialError> write_item(std::string_view service, std::string_view account,
                                                          std::string_view secret,
                                                          const CredentialAttributes& attributes) = 0;

  std::expected<std::string, CredentialError> read(std::string_view service, std::string_view account) {
    auto item = read_item(service, account);
    if (!item) return std::unexpected(item.error());
    return std::move(item->secret);
  }
  // Creates the item or replaces its secret; the item then has no attributes.
  std::expected<void, CredentialError> write(std::string_view service, std::string_view account,
                                             std::string_view secret) {
    return write_item(service, account, secret, {});
  }
  // A missing item is reported as no_entry.
  virtual std::expected<void, CredentialError> remove(std::string_view service, std::string_view account) = 0;
};

// The process-wide default store, selected once at start-up. Until a store is selected, or after
// selection failed, default_credential_store() returns a store whose every call fails with a
// text saying that no credential store is available.
void set_default_credential_store(std::shared_ptr<CredentialStore> store);
std::shared_ptr<CredentialStore> default_credential_store();

}  // namespace velmora::platform
