/*
 * Runs one set of behaviour tests against the in-memory store and the Secret Service store, then
 * tests what is particular to each, and the process-wide default. The shared fixture makes a store
 * for each test through its parameter and prefixes service names with the test's name. Tests that
 * write to the real service are skipped unless the environment marks a private keyring. The
 * unreachable-service test needs no keyring and runs its connection attempt in a child process.
 */
#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/credential_store.h"
#include "core/platform/memory_credential_store.h"
#include "core/platform/secret_service_store.h"

namespace velmora::platform {
namespace {

using Kind = CredentialError::Kind;

// Only the exact value "1" counts; an unset variable or another text means that the real-service
// tests are skipped.
bool inside_private_keyring() {
  const char* flag = std::getenv("VELMORA_PRIVATE_KEYRING");
  return flag && std::string(flag) == "1";
}

constexpr const char* kNotInPrivateKeyring =
    "the Secret Service tests write real items, so they run only inside tests/peers/with-keyring.sh "
    "(a private gnome-keyring); ctest runs them that way";

// ---- The behaviours every credential store shares ----------------------------------------------

struct StoreKind {
  // Names the test instance, and SetUp compares it with "SecretService" to decide on skipping, so
  // renaming that instance would disable the keyring check.
  std::string name;
  // Called from SetUp for each test and not at registration, so a skipped test never connects. It
  // may return null, which SetUp reports as a failure.
  std::function<std::shared_ptr<CredentialStore>()> make;
};

class CredentialStoreBehaviour : public testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    // The skip returns from SetUp before make() is called, so no connection is tried outside the
    // private keyring, and the test body does not run.
    if (GetParam().name == "SecretService" && !inside_private_keyring()) GTEST_SKIP() << kNotInPrivateKeyring;
    store_ = GetParam().make();
    // A fatal failure here also keeps the body from running, which lets the tests use store_
    // without checking it.
    ASSERT_TRUE(store_);
    // Every test gets services of its own, so a shared keyring holds no leftovers for it.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // In a parameterised test name() also holds the instance's name, so "smtp" becomes for example
    // "com.velmora.test.WriteReadReplaceRemove/Memory.smtp".
    prefix_ = std::string("com.velmora.test.") + info->name() + ".";
  }

  std::string service(const std::string& name) const { return prefix_ + name; }

  std::shared_ptr<CredentialStore> store_;
  std::string prefix_;
};

// Walks one item through its whole life. The second write must replace the first secret under the
// same address, and the read after removal must report a missing item and not a general failure.
TEST_P(CredentialStoreBehaviour, WriteReadReplaceRemove) {
  const auto svc = service("smtp");
  ASSERT_TRUE(store_->write(svc, "ana@example.com", "first secret"));
  EXPECT_EQ(store_->read(svc, "ana@example.com").value(), "first secret");

  ASSERT_TRUE(store_->write(svc, "ana@example.com", "second"));
  EXPECT_EQ(store_->read(svc, "ana@example.com").value(), "second");

  ASSERT_TRUE(store_->remove(svc, "ana@example.com"));
  auto after = store_->read(svc, "ana@example.com");
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().kind, Kind::no_entry);
  EXPECT_TRUE(after.error().is_no_entry());
}

// What a secret was verified with is kept beside it; replacing the item replaces both, and the
// store keeps one item per service and account whatever its attributes.
TEST_P(CredentialStoreBehaviour, AttributesAreKeptBesideTheSecretAndReplacedWithIt) {
  const auto svc = service("smtp");
  const CredentialAttributes first = {{"binding", "entered"}, {"smtp-host", "smtp.example.com"}, {"smtp-port", "587"},
                                      {"smtp-user", "ana@example.com"}};
  ASSERT_TRUE(store_->write_item(svc, "ana@example.com", "secret", first));
  auto item = store_->read_item(svc, "ana@example.com");
  ASSERT_TRUE(item) << item.error().text;
  EXPECT_EQ(item->secret, "secret");
  EXPECT_EQ(item->attributes, first);

  // This set drops the smtp names and adds imap ones, so a store that merged attributes instead of
  // replacing them would fail the comparison below.
  const CredentialAttributes second = {{"binding", "entered"}, {"imap-host", "imap.example.com"}, {"imap-port", "993"},
                                       {"imap-user", "ana@example.com"}, {"not-kept", "x"}};
  ASSERT_TRUE(store_->write_item(svc, "ana@example.com", "newer", second));
  item = store_->read_item(svc, "ana@example.com");
  ASSERT_TRUE(item) << item.error().text;
  EXPECT_EQ(item->secret, "newer");
  // "not-kept" is absent from kCredentialAttributeNames. The store must leave it out while the
  // write still succeeds, so it is taken from the expected set.
  CredentialAttributes kept = second;
  kept.erase("not-kept");
  EXPECT_EQ(item->attributes, kept);

  // A plain write leaves no attributes; one remove clears the account.
  ASSERT_TRUE(store_->write(svc, "ana@example.com", "plain"));
  item = store_->read_item(svc, "ana@example.com");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->secret, "plain");
  EXPECT_TRUE(item->attributes.empty());
  // Three writes with different attributes came before this. If one of them had left an item of
  // its own, the read after this single removal would still find it.
  ASSERT_TRUE(store_->remove(svc, "ana@example.com"));
  EXPECT_TRUE(store_->read_item(svc, "ana@example.com").error().is_no_entry());
}

// A read while the item is being replaced (with other attributes: a new item, then the old one
// removed) sees the old secret or the new one, never a failure.
TEST_P(CredentialStoreBehaviour, AReadDuringAReplacementSeesOneOfTheSecrets) {
  const auto svc = service("smtp");
  // Written before the thread starts, so that even the first read has an item to find.
  ASSERT_TRUE(store_->write(svc, "ana@example.com", "secret-0"));
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (int i = 1; i <= 60; ++i) {
      // The port changes on every round, so each write replaces an item whose attributes differ
      // from the new ones.
      const CredentialAttributes bound = {{"binding", "entered"}, {"smtp-port", std::to_string(i)}};
      // An EXPECT lets the loop go on after a failed write. An ASSERT would return from the lambda
      // before writing is cleared, and the reading loop would never end.
      EXPECT_TRUE(store_->write_item(svc, "ana@example.com", "secret-" + std::to_string(i), bound));
    }
    writing = false;
  });
  int reads = 0;
  while (writing) {
    auto item = store_->read_item(svc, "ana@example.com");
    ASSERT_TRUE(item) << "read " << reads << ": " << item.error().text;
    // Which secret is seen depends on timing, so only the common prefix is checked.
    EXPECT_EQ(item->secret.rfind("secret-", 0), 0u);
    ++reads;
  }
  writer.join();
  // Without at least one read during the writes, the test would have shown nothing.
  EXPECT_GT(reads, 0);
}

// Reading and removing must both tell a missing item apart from a failure, and the error must
// still carry a text.
TEST_P(CredentialStoreBehaviour, MissingItemIsNoEntryForReadAndRemove) {
  auto read = store_->read(service("smtp"), "nobody@example.com");
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().is_no_entry());
  EXPECT_FALSE(read.error().text.empty());

  auto removed = store_->remove(service("smtp"), "nobody@example.com");
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().is_no_entry());

  // Removing twice: the second removal finds nothing.
  ASSERT_TRUE(store_->write(service("smtp"), "once@example.com", "x"));
  ASSERT_TRUE(store_->remove(service("smtp"), "once@example.com"));
  auto again = store_->remove(service("smtp"), "once@example.com");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().is_no_entry());
}

TEST_P(CredentialStoreBehaviour, SecretsAreKeptByteForByte) {
  // Secrets that a store could easily alter: blanks it might trim, text outside ASCII, a line end
  // and a long value. The NUL case gives its length of 12 (6 + 1 + 5), since a plain literal would
  // end at the NUL.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"three spaces", "   "},
      {"utf-8", "p\u00e4ssw\u00f6rd \u2713 \u5bc6\u7801 \U0001F511"},
      {"surrounding blanks and line end", "  padded secret \n"},
      {"json text", R"({"refreshToken":"1//0abc","scope":"a b"})"},
      {"embedded NUL", std::string("before\0after", 12)},
      {"long", std::string(8192, 'k')},
  };
  int n = 0;
  for (const auto& [label, secret] : cases) {
    SCOPED_TRACE(label);
    // Each case has its own account, so a value left by an earlier case cannot satisfy a later
    // read.
    const std::string account = "account-" + std::to_string(n++) + "@example.com";
    ASSERT_TRUE(store_->write(service("bytes"), account, secret));
    auto read = store_->read(service("bytes"), account);
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(*read, secret);
    // A secret cut at its NUL would show up here as 6 against 12.
    EXPECT_EQ(read->size(), secret.size());
  }
}

// Every item here differs from the first in one respect only: the service, the account, or the
// case of one letter. A store that ignored any of these would overwrite one secret with another.
TEST_P(CredentialStoreBehaviour, ServiceAndAccountBothAddressTheItem) {
  const auto smtp = service("smtp");
  const auto oauth = service("oauth.google");
  ASSERT_TRUE(store_->write(smtp, "same@example.com", "smtp password"));
  ASSERT_TRUE(store_->write(oauth, "same@example.com", "oauth credential"));
  ASSERT_TRUE(store_->write(smtp, "other@example.com", "other password"));
  // Names that differ only in case are different items.
  ASSERT_TRUE(store_->write(smtp, "Same@example.com", "capitalised"));

  EXPECT_EQ(store_->read(smtp, "same@example.com").value(), "smtp password");
  EXPECT_EQ(store_->read(oauth, "same@example.com").value(), "oauth credential");
  EXPECT_EQ(store_->read(smtp, "other@example.com").value(), "other password");
  EXPECT_EQ(store_->read(smtp, "Same@example.com").value(), "capitalised");

  // Removal must match as exactly as reading does, so the three neighbours are read again
  // afterwards.
  ASSERT_TRUE(store_->remove(smtp, "same@example.com"));
  EXPECT_TRUE(store_->read(smtp, "same@example.com").error().is_no_entry());
  EXPECT_EQ(store_->read(oauth, "same@example.com").value(), "oauth credential");
  EXPECT_EQ(store_->read(smtp, "other@example.com").value(), "other password");
  EXPECT_EQ(store_->read(smtp, "Same@example.com").value(), "capitalised");
}

TEST_P(CredentialStoreBehaviour, NonAsciiAccountNames) {
  const std::string account = "j\u00fcrgen@b\u00fccher.example";
  ASSERT_TRUE(store_->write(service("smtp"), account, "secret"));
  EXPECT_EQ(store_->read(service("smtp"), account).value(), "secret");
  // The same name without its accents must not find the item, so a store may not fold letters to
  // ASCII.
  EXPECT_TRUE(store_->read(service("smtp"), "jurgen@bucher.example").error().is_no_entry());
}

// The last argument makes the instance's name part of the test name, in place of an index.
INSTANTIATE_TEST_SUITE_P(Memory, CredentialStoreBehaviour,
                         testing::Values(StoreKind{"Memory", [] { return std::make_shared<MemoryCredentialStore>(); }}),
                         [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(SecretService, CredentialStoreBehaviour,
                         testing::Values(StoreKind{"SecretService",
                                                   []() -> std::shared_ptr<CredentialStore> {
                                                     // The lambda returns a value, so a fatal ASSERT
                                                     // cannot be used in it. EXPECT records the
                                                     // connection error, and the null result then makes
                                                     // SetUp stop the test.
                                                     auto store = SecretServiceStore::connect();
                                                     EXPECT_TRUE(store) << store.error();
                                                     return store ? *store : nullptr;
                                                   }}),
                         [](const auto& info) { return info.param.name; });

// ---- The in-memory store's test hooks ---------------------------------------------------------

TEST(MemoryCredentialStore, InjectedFailuresAreFailuresAndChangeNothing) {
  // The three operations fail independently of one another. An injected failure takes precedence
  // over the lookup, so even a missing item gives failure instead of no_entry.
  MemoryCredentialStore store;
  ASSERT_TRUE(store.write("svc", "kept@example.com", "kept"));

  store.set_failure(MemoryCredentialStore::Operation::read, "read refused");
  store.set_failure(MemoryCredentialStore::Operation::write, "write refused");
  store.set_failure(MemoryCredentialStore::Operation::remove, "remove refused");

  auto read = store.read("svc", "kept@example.com");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, Kind::failure);
  EXPECT_EQ(read.error().text, "read refused");
  // A failing read of a missing item is still a failure, not no_entry.
  EXPECT_EQ(store.read("svc", "missing@example.com").error().kind, Kind::failure);

  auto write = store.write("svc", "kept@example.com", "replaced");
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().kind, Kind::failure);
  EXPECT_EQ(write.error().text, "write refused");

  auto removed = store.remove("svc", "kept@example.com");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().text, "remove refused");
  EXPECT_EQ(store.remove("svc", "missing@example.com").error().kind, Kind::failure);

  // peek still returns the secret while reads are set to fail, which is how the test can tell that
  // the refused write and removal changed nothing.
  EXPECT_EQ(store.peek("svc", "kept@example.com"), "kept");
  EXPECT_EQ(store.item_count(), 1u);

  // An empty optional clears the injected failure for this one operation.
  store.set_failure(MemoryCredentialStore::Operation::read, std::nullopt);
  EXPECT_EQ(store.read("svc", "kept@example.com").value(), "kept");
  // Clearing one operation's failure leaves the others failing.
  EXPECT_FALSE(store.write("svc", "kept@example.com", "x"));
}

// Calls are counted whether or not they succeed. The three reads are a hit, a miss and an injected
// failure, and the one removal finds nothing; the two peeks add to no count.
TEST(MemoryCredentialStore, CountsCallsAndPeekIsNotARead) {
  MemoryCredentialStore store;
  EXPECT_EQ(store.read_count(), 0u);
  ASSERT_TRUE(store.write("svc", "a", "1"));
  EXPECT_TRUE(store.read("svc", "a"));
  EXPECT_FALSE(store.read("svc", "missing"));
  store.set_failure(MemoryCredentialStore::Operation::read, "down");
  EXPECT_FALSE(store.read("svc", "a"));
  EXPECT_EQ(store.peek("svc", "a"), "1");
  EXPECT_EQ(store.peek("svc", "missing"), std::nullopt);
  EXPECT_FALSE(store.remove("svc", "missing"));

  EXPECT_EQ(store.read_count(), 3u);
  EXPECT_EQ(store.write_count(), 1u);
  EXPECT_EQ(store.remove_count(), 1u);
}

TEST(MemoryCredentialStore, ConcurrentCallersKeepEveryItem) {
  MemoryCredentialStore store;
  constexpr int kThreads = 8;
  constexpr int kPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Thread and index together make each account unique, such as "7-198", so threads compete
        // for the store but never for the same item.
        const std::string account = std::to_string(t) + "-" + std::to_string(i);
        (void)store.write("svc", account, account);
        (void)store.read("svc", account);
        // Odd indexes are removed again, which leaves 100 of each thread's 200 items.
        if (i % 2 == 1) (void)store.remove("svc", account);
      }
    });
  }
  // All threads must have finished before the totals are read.
  for (auto& thread : threads) thread.join();
  // 8 threads with 200 items each make 1600 reads, and half of the items, 800, remain.
  EXPECT_EQ(store.item_count(), static_cast<std::size_t>(kThreads * kPerThread / 2));
  EXPECT_EQ(store.read_count(), static_cast<std::size_t>(kThreads * kPerThread));
  // The last thread's final even item is still there, and its final odd one is gone.
  EXPECT_EQ(store.peek("svc", "7-198"), "7-198");
  EXPECT_EQ(store.peek("svc", "7-199"), std::nullopt);
}

// ---- The process-wide default store ----------------------------------------------------------

TEST(DefaultCredentialStore, SelectedStoreIsSharedAndNullMeansUnavailable) {
  // The test keeps its own pointer, so it can inspect this store after the default has been
  // replaced.
  auto memory = std::make_shared<MemoryCredentialStore>();
  set_default_credential_store(memory);
  EXPECT_EQ(default_credential_store().get(), memory.get());
  ASSERT_TRUE(default_credential_store()->write("svc", "a", "via default"));
  EXPECT_EQ(memory->peek("svc", "a"), "via default");

  // Null selects the store that always fails. It also stays selected when the test ends, so a
  // later test in this process that needs a default has to set one.
  set_default_credential_store(nullptr);
  auto unavailable = default_credential_store();
  ASSERT_TRUE(unavailable);
  // The errors are collected as copies, so one loop can check all three operations.
  for (auto error : {unavailable->read("svc", "a").error(), unavailable->write("svc", "a", "x").error(),
                     unavailable->remove("svc", "a").error()}) {
    EXPECT_EQ(error.kind, Kind::failure);
    EXPECT_FALSE(error.text.empty());
  }
  // The write through the unavailable store must not have reached the store selected before; only
  // the first item is there.
  EXPECT_EQ(memory->item_count(), 1u);
}

// ---- The Secret Service store against gnome-keyring ---------------------------------------------

class SecretServiceStoreTest : public testing::Test {
 protected:
  // This fixture keeps the concrete store type and adds no prefix, so each test must choose
  // service names that no other test uses.
  void SetUp() override {
    if (!inside_private_keyring()) GTEST_SKIP() << kNotInPrivateKeyring;
    auto connected = SecretServiceStore::connect();
    ASSERT_TRUE(connected) << connected.error();
    store_ = *connected;
  }
  std::shared_ptr<SecretServiceStore> store_;
};

// Lets unique_ptr drop a GObject reference, so the reference is released even when an ASSERT
// leaves the test early.
struct GObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};

TEST_F(SecretServiceStoreTest, ItemIsLabelledInTheDefaultCollectionAndVisibleToOtherPrograms) {
  // The same address is written twice, so the search below can show that the item was replaced and
  // not duplicated.
  ASSERT_TRUE(store_->write("com.velmora.test.label", "ana@example.com", "label secret"));
  ASSERT_TRUE(store_->write("com.velmora.test.label", "ana@example.com", "replaced secret"));

  // GLib expects this to be null when it is passed to a call. Each call is followed by an ASSERT,
  // so the next one starts with no error set.
  GError* error = nullptr;
  std::unique_ptr<SecretService, GObjectDeleter> service(
      secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error));
  ASSERT_TRUE(service) << (error ? error->message : "");
  std::unique_ptr<SecretCollection, GObjectDeleter> collection(
      secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
  ASSERT_TRUE(collection) << (error ? error->message : "no default collection");
  // Copied into a string because the returned path belongs to the proxy.
  const std::string collection_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get()));

  // Searched without our schema, by the two attributes alone, as another program would.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>("com.velmora.test.label"));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>("ana@example.com"));
  // SECRET_SEARCH_ALL is needed because the search otherwise returns a single match, which would
  // hide a duplicate. The other flags unlock the items and load their secrets, so that the value
  // can be read below.
  GList* items = secret_service_search_sync(
      service.get(), nullptr, attributes,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &error);
  g_hash_table_unref(attributes);
  // The message is evaluated only when the assertion fails, which is when error is not null.
  ASSERT_EQ(error, nullptr) << error->message;
  ASSERT_EQ(g_list_length(items), 1u) << "writing twice must replace the item, not add one";

  auto* item = static_cast<SecretItem*>(items->data);
  gchar* label = secret_item_get_label(item);
  EXPECT_STREQ(label, "Velmora: com.velmora.test.label (ana@example.com)");
  // The label is an allocated copy that the caller has to free.
  g_free(label);
  const std::string item_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
  // A position of 0 means that the item's path begins with the collection's. The added "/" rules
  // out another collection whose name merely starts the same way.
  EXPECT_EQ(item_path.rfind(collection_path + "/", 0), 0u) << item_path << " is not in " << collection_path;
  SecretValue* value = secret_item_get_secret(item);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(secret_value_get_text(value), "replaced secret");
  secret_value_unref(value);
  // Frees the list and drops the reference to each item, so item must not be used after this.
  g_list_free_full(items, g_object_unref);

  EXPECT_EQ(secret_item_label("svc", "acc"), "Velmora: svc (acc)");
}

TEST_F(SecretServiceStoreTest, NamesTheServiceCannotHoldAreFailuresNotNoEntry) {
  // D-Bus strings must be valid UTF-8 and cannot hold a NUL. The second name gives its length of
  // 3, since it would otherwise be just "a".
  const std::vector<std::pair<std::string, std::string>> names = {
      {"invalid UTF-8 account", std::string("bad\xff\xfe")},
      {"NUL in the account", std::string("a\0b", 3)},
  };
  for (const auto& [label, account] : names) {
    SCOPED_TRACE(label);
    auto read = store_->read("com.velmora.test.names", account);
    ASSERT_FALSE(read);
    // no_entry would tell the caller that such an item could exist but does not, so an impossible
    // name has to be a failure in all three operations.
    EXPECT_EQ(read.error().kind, Kind::failure);
    EXPECT_EQ(store_->write("com.velmora.test.names", account, "x").error().kind, Kind::failure);
    EXPECT_EQ(store_->remove("com.velmora.test.names", account).error().kind, Kind::failure);
    // The service name is held to the same rule as the account.
    EXPECT_EQ(store_->read(std::string("svc\0x", 5), "a").error().kind, Kind::failure);
  }
  // "a" must not have been written in place of "a\0b".
  EXPECT_TRUE(store_->read("com.velmora.test.names", "a").error().is_no_entry());
}

// connect() caches nothing of its own, but libsecret keeps one service object per process, so
// the unreachable case runs in a fresh process of its own.
TEST(SecretServiceStoreConnect, UnreachableServiceIsReportedWithLibsecretsText) {
  // The threadsafe style starts the test program afresh for the child instead of continuing from a
  // fork, so no service object from earlier tests is carried over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in the child, so the changed bus address does not reach other tests. An
  // unexpected connection exits with 3, which fails the check for 0, and the pattern requires some
  // detail after libsecret's "Could not connect: ".
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus", 1);
        auto store = SecretServiceStore::connect();
        if (store) std::_Exit(3);
        std::fprintf(stderr, "connect failed: %s\n", store.error().c_str());
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "connect failed: Could not connect: .+");
}

}  // namespace
}  // namespace velmora::platform
