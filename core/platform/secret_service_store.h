#pragma once
// The credential store over the desktop's Secret Service (libsecret, synchronous calls). Items
// live in the default collection under a schema keyed by the attributes "service" and "account";
// the item's other attributes (kCredentialAttributeNames) are kept beside them.
// Secrets are kept byte for byte and never written to any log.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/platform/credential_store.h"

namespace velmora::platform {

class SecretServiceStore final : public CredentialStore {
 public:
  // Opens a session with the Secret Service on the session bus; the error is libsecret's text
  // when the service cannot be reached.
  static std::expected<std::shared_ptr<SecretServiceStore>, std::string> connect();

  ~SecretServiceStore() override;
  SecretServiceStore(const SecretServiceStore&) = delete;
  SecretServiceStore& operator=(const SecretServiceStore&) = delete;

  std::expected<CredentialItem, CredentialError> read_item(std::string_view service, std::string_view account) override;
  std::expected<void, CredentialError> write_item(std::string_view service, std::string_view account,
                                                  std::string_view secret, const CredentialAttributes& attributes) override;
  std::expected<void, CredentialError> remove(std::string_view service, std::string_view account) override;

 private:
  struct Connection;
  explicit SecretServiceStore(std::unique_ptr<Connection> connection);

  std::unique_ptr<Connection> connection_;
};

// The label shown for an item in keyring managers: "Velmora: {service} ({account})".
std::string secret_item_label(std::string_view service, std::string_view account);

}  // namespace velmora::platform
