#pragma once
// Test support (linked into the test programs only): the fake provider of tests/peers/ started
// once per test program, its control calls, a scripted browser that follows the authorization
// address and calls the loopback redirect, and small scopes for environment variables, the
// credential store and the fixed Zoho port.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/commands/json.h"
#include "core/platform/memory_credential_store.h"
#include "core/signin/browser_launch.h"

namespace velmora::signin::testing {

// Stops the fake provider (tests/peers/provider-peer.sh) after the last test when a test started it.
class ProviderFakeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

struct RecordedRequest {
  std::string method;
  std::string host;
  std::string path;
  std::string query;  // raw, as sent
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;  // bytes
  int peer_port = 0;

  std::string header(const std::string& name) const;
};

class ProviderFake {
 public:
  // Starts the fake on first use (and sets VELMORA_TEST_CA_FILE and VELMORA_TEST_CONNECT_TO so that
  // every provider host name reaches it), then forgets the records and the queued answers. Every
  // test that talks to a provider calls it first.
  static void reset();
  // Queues one scripted answer: {"method","host","path","status","headers","body"|"json"} or
  // {"method","host","path","action":"close"}.
  static void queue(const commands::Json& answer);
  static std::vector<RecordedRequest> requests();
  static std::vector<RecordedRequest> requests_to(std::string_view host, std::string_view path = "");
};

// Follows the authorization address at the fake provider (which answers with the redirect), lets
// the test rewrite the target of that redirect, and sends it to the loopback listener like a
// browser. Runs on its own thread, as a real browser would.
class ScriptedBrowser {
 public:
  using Rewrite = std::function<std::string(const std::string& target)>;
  // follow = false: only records the address (the user never comes back).
  explicit ScriptedBrowser(Rewrite rewrite = nullptr, bool follow = true);
  ~ScriptedBrowser();

  BrowserOpener opener();
  void finish();  // waits for the browser's thread

  std::string authorization_url() const;
  // The raw HTTP answer the loopback wrote (empty when it closed the connection without one).
  std::string loopback_response() const;
  std::string failure() const;  // what went wrong in the browser itself, if anything

 private:
  void run(std::string url);

  Rewrite rewrite_;
  bool follow_;
  mutable std::mutex mutex_;
  std::string url_;
  std::string response_;
  std::string failure_;
  std::vector<std::thread> threads_;
};

// A fresh in-memory credential store as the process-wide default for the scope's life; the earlier
// default comes back afterwards.
class CredentialStoreScope {
 public:
  CredentialStoreScope();
  ~CredentialStoreScope();
  platform::MemoryCredentialStore& store() { return *store_; }

 private:
  std::shared_ptr<platform::CredentialStore> previous_;
  std::shared_ptr<platform::MemoryCredentialStore> store_;
};

// Sets (or, with std::nullopt, unsets) environment variables and restores them afterwards.
class EnvironmentScope {
 public:
  using Values = std::initializer_list<std::pair<const char*, std::optional<std::string>>>;
  EnvironmentScope(Values values);
  ~EnvironmentScope();
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Test programs may run side by side; the Zoho flow needs the fixed port 53682 for itself.
class ZohoPortLock {
 public:
  ZohoPortLock();
  ~ZohoPortLock();

 private:
  int fd_ = -1;
};

std::string base64_decode(std::string_view text);

// The text of a JSON body (records of the fake keep bodies as bytes).
commands::Json json_body(const RecordedRequest& request);

}  // namespace velmora::signin::testing
