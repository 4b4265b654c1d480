#pragma once
// A credential store that keeps its items in memory, for tests of the code built on the store.
// Thread-safe. A test can make any operation fail with a text of its choice and count the reads
// that reached the store.

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/platform/credential_store.h"

namespace velmora::platform {

class MemoryCredentialStore final : public CredentialStore {
 public:
  enum class Operation { read, write, remove };

  std::expected<CredentialItem, CredentialError> read_item(std::string_view service, std::string_view account) override;
  std::expected<void, CredentialError> write_item(std::string_view service, std::string_view account,
                                                  std::string_view secret, const CredentialAttributes& attributes) override;
  std::expected<void, CredentialError> remove(std::string_view service, std::string_view account) override;

  // From now on every call of `operation` fails with `text` (a failure, never no_entry) and
  // changes nothing; std::nullopt lets the operation work again.
  void set_failure(Operation operation, std::optional<std::string> text);

  // Calls of read() so far, failed ones included.
  std::size_t read_count() const;
  std::size_t write_count() const;
  std::size_t remove_count() const;

  // Inspection for tests, without counting as a read and untouched by injected failures.
  std::optional<std::string> peek(std::string_view service, std::string_view account) const;
  std::optional<CredentialAttributes> peek_attributes(std::string_view service, std::string_view account) const;
  std::size_t item_count() const;

 private:
  using Key = std::pair<std::string, std::string>;
  static Key key_of(std::string_view service, std::string_view account);

  mutable std::mutex mutex_;
  std::map<Key, CredentialItem> items_;
  std::optional<std::string> read_failure_;
  std::optional<std::string> write_failure_;
  std::optional<std::string> remove_failure_;
  std::size_t reads_ = 0;
  std::size_t writes_ = 0;
  std::size_t removes_ = 0;
};

}  // namespace velmora::platform
