/*
 * Runs the password store, the credential commands on top of it and the cache beneath it against
 * an in-memory credential store, whose counters, failure switches and peek calls show what really
 * reached it. The fixture selects a new store for each test, but the caches outlive it, so the
 * tests stay apart only through keys that are not reused. Writing to the store directly stands for
 * another program or an earlier process, because it goes past the caches. Comparing read counts
 * before and after a call then tells whether an answer came from memory.
 */
#include "core/mail/smtp_password_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/mail/process_cache.h"
#include "core/mail/smtp_commands.h"
#include "core/platform/memory_credential_store.h"

namespace velmora::mail {
namespace {

using platform::MemoryCredentialStore;
using Operation = MemoryCredentialStore::Operation;
// Spelled out instead of using kSmtpCredentialService, so that changing the constant, which would
// lose sight of items already saved, makes these tests fail.
constexpr const char* kService = "com.velmora.desktop.smtp";

// The caches live for the whole process: every test uses keys of its own.
std::string fresh_key(const char* name) {
  static std::atomic<int> counter{0};
  return std::string(name) + "-" + std::to_string(++counter) + "@example.com";
}

class smtpPasswordStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new store starts with no items, no failures set and its counters at zero, which the
    // absolute counts in some tests rely on.
    store_ = std::make_shared<MemoryCredentialStore>();
    platform::set_default_credential_store(store_);
  }
  void TearDown() override { platform::set_default_credential_store(nullptr); }
  std::shared_ptr<MemoryCredentialStore> store_;
};

// The key goes in with outer spaces and a capital letter, so the item is found only if saving both
// trims and lower-cases it.
TEST_F(smtpPasswordStore, SavesUnderTheNormalisedKeyAndReadsFromMemoryAfterwards) {
  const std::string key = fresh_key("Save");
  ASSERT_TRUE(save_smtp_password("  " + key + " ", "   ").has_value());  // a password of spaces is kept
  std::string lower = key;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(store_->peek(kService, lower), "   ");
  // Nothing may be stored under the spelling with the capital letter, or one account could end up
  // with two items.
  EXPECT_EQ(store_->peek(kService, key), std::nullopt);

  const auto reads = store_->read_count();
  EXPECT_EQ(read_smtp_password(lower).value(), "   ");
  EXPECT_EQ(read_smtp_password(" " + key).value(), "   ");
  EXPECT_EQ(store_->read_count(), reads) << "a saved password is served from memory";
  EXPECT_EQ(smtp_password_exists(key).value(), true);
  EXPECT_EQ(store_->read_count(), reads);

  // These three saves are refused before the store is reached, so the write count below still
  // shows only the first save.
  EXPECT_EQ(save_smtp_password(key, "").error(), "SMTP password cannot be empty.");
  EXPECT_EQ(save_smtp_password("  ", "x").error(), "Credential account key is required.");
  EXPECT_EQ(save_smtp_password(std::string(321, 'k'), "x").error(), "Credential account key is too long.");
  EXPECT_EQ(store_->write_count(), 1u);
}

// The second direct write changes the item behind the cache's back; the old password still being
// returned proves that the second read did not go to the store.
TEST_F(smtpPasswordStore, ReadsTheStoreOnceThenFromMemory) {
  const std::string key = fresh_key("read");
  ASSERT_TRUE(store_->write(kService, key, "from-the-store").has_value());
  const auto reads = store_->read_count();
  EXPECT_EQ(read_smtp_password(key).value(), "from-the-store");
  ASSERT_TRUE(store_->write(kService, key, "changed-elsewhere").has_value());
  EXPECT_EQ(read_smtp_password(key).value(), "from-the-store");
  EXPECT_EQ(store_->read_count(), reads + 1);
  EXPECT_EQ(smtp_password_exists(key).value(), true) << "a successful read records presence";
  EXPECT_EQ(store_->read_count(), reads + 1);
}

TEST_F(smtpPasswordStore, TellsAMissingItemFromAFailure) {
  const std::string key = fresh_key("missing");
  // The missing item must not be recorded as absent here: the presence check below has to reach
  // the failing store to return its error.
  EXPECT_EQ(read_smtp_password(key).error(), "No saved SMTP credential was found for this sender account.");
  store_->set_failure(Operation::read, "the keyring is locked");
  EXPECT_EQ(read_smtp_password(key).error(),
            "Could not read the SMTP password from secure storage: the keyring is locked");
  EXPECT_EQ(smtp_password_exists(key).error(),
            "Could not inspect secure SMTP credential storage: the keyring is locked");
  store_->set_failure(Operation::write, "disk full");
  EXPECT_EQ(save_smtp_password(key, "pw").error(), "Could not save the SMTP password securely: disk full");
  store_->set_failure(Operation::remove, "denied");
  EXPECT_EQ(delete_smtp_password(key).error(), "Could not delete the secure SMTP credential: denied");

  // Failures are not remembered: once the store works again, the answers come from it.
  store_->set_failure(Operation::read, std::nullopt);
  store_->set_failure(Operation::write, std::nullopt);
  store_->set_failure(Operation::remove, std::nullopt);
  const auto reads = store_->read_count();
  // Only the first of these two lookups may read the store. The answer false is remembered just as
  // true would be.
  EXPECT_EQ(smtp_password_exists(key).value(), false);
  EXPECT_EQ(store_->read_count(), reads + 1);
  EXPECT_EQ(smtp_password_exists(key).value(), false);
  EXPECT_EQ(store_->read_count(), reads + 1) << "the answer is remembered";
}

// Had either call touched the caches before the store accepted the change, the reads at the end
// would give "second", or report the password as gone.
TEST_F(smtpPasswordStore, FailedWritesAndDeletesLeaveTheCachesAlone) {
  const std::string key = fresh_key("keep");
  ASSERT_TRUE(save_smtp_password(key, "first").has_value());
  store_->set_failure(Operation::write, "no");
  EXPECT_FALSE(save_smtp_password(key, "second").has_value());
  store_->set_failure(Operation::remove, "no");
  EXPECT_FALSE(delete_smtp_password(key).has_value());
  EXPECT_EQ(read_smtp_password(key).value(), "first");
  EXPECT_EQ(smtp_password_exists(key).value(), true);
}

TEST_F(smtpPasswordStore, PresenceAnswersComeFromMemoryUntilChangedHere) {
  const std::string key = fresh_key("presence");
  EXPECT_EQ(smtp_password_exists(key).value(), false);
  // Another program adds the item: the remembered answer stands.
  ASSERT_TRUE(store_->write(kService, key, "outside").has_value());
  EXPECT_EQ(smtp_password_exists(key).value(), false);
  // A presence lookup does not fill the password cache.
  const std::string other = fresh_key("presence-only");
  ASSERT_TRUE(store_->write(kService, other, "secret").has_value());
  EXPECT_EQ(smtp_password_exists(other).value(), true);
  // Taken after the presence lookup, which has read the store once itself; the password read must
  // add one more.
  const auto reads = store_->read_count();
  EXPECT_EQ(read_smtp_password(other).value(), "secret");
  EXPECT_EQ(store_->read_count(), reads + 1);

  // Saving replaces the remembered false, and deleting puts it back and drops the cached password,
  // so the read further down finds neither a cached nor a stored one.
  ASSERT_TRUE(save_smtp_password(key, "mine").has_value());
  EXPECT_EQ(smtp_password_exists(key).value(), true);
  EXPECT_EQ(delete_smtp_password(key).value(), true);
  EXPECT_EQ(smtp_password_exists(key).value(), false);
  EXPECT_EQ(read_smtp_password(key).error(), "No saved SMTP credential was found for this sender account.");
  // Deleting again is not an error: the result is false because no item existed.
  EXPECT_EQ(delete_smtp_password(key).value(), false);
}

// Nothing is written to the store, so the password and the presence answer can only come from the
// caches. The blank key and the one of 400 characters must be dropped without an error, as the
// helpers return nothing.
TEST_F(smtpPasswordStore, CacheHelpersIgnoreKeysThatDoNotNormalise) {
  const std::string key = fresh_key("helper");
  cache_smtp_runtime_password(" " + key + " ", "cached");
  cache_smtp_credential_presence(key, true);
  cache_smtp_runtime_password("   ", "ignored");
  cache_smtp_credential_presence(std::string(400, 'x'), true);
  EXPECT_EQ(read_smtp_password(key).value(), "cached");
  EXPECT_EQ(store_->read_count(), 0u);
  EXPECT_EQ(smtp_password_exists(key).value(), true);
}

// The JSON is compared as a whole string, so the order of its members counts as well as the texts.
// Both deletes report credentialExists as false; only the message tells whether there was an item
// to remove.
TEST_F(smtpPasswordStore, CredentialCommandsAnswerWithTheirTexts) {
  const std::string key = fresh_key("Command");
  auto saved = save_smtp_credential({key, "pw"});
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->to_json().dump(),
            R"({"success":true,"message":"SMTP credential saved securely in the operating-system credential store.","credentialExists":true})");
  EXPECT_EQ(has_smtp_credential({key})->to_json().dump(),
            R"({"success":true,"message":"A secure SMTP credential is stored for this sender account.","credentialExists":true})");
  EXPECT_EQ(delete_smtp_credential({key})->to_json().dump(),
            R"({"success":true,"message":"SMTP credential removed from secure storage.","credentialExists":false})");
  EXPECT_EQ(delete_smtp_credential({key})->to_json().dump(),
            R"({"success":true,"message":"No SMTP credential was stored for this sender account.","credentialExists":false})");
  EXPECT_EQ(has_smtp_credential({key})->to_json().dump(),
            R"({"success":true,"message":"No secure SMTP credential is stored for this sender account.","credentialExists":false})");
  // The commands pass on the error texts of the password store unchanged.
  EXPECT_EQ(save_smtp_credential({key, ""}).error(), "SMTP password cannot be empty.");
  EXPECT_EQ(has_smtp_credential({" "}).error(), "Credential account key is required.");
  EXPECT_EQ(delete_smtp_credential({std::string(321, 'a')}).error(), "Credential account key is too long.");
}

// The item is put into the store directly, so the cache starts empty for this key and the threads
// compete to fill it.
TEST_F(smtpPasswordStore, ParallelReadersSeeOneConsistentPassword) {
  const std::string key = fresh_key("parallel");
  ASSERT_TRUE(store_->write(kService, key, "shared").has_value());
  std::vector<std::thread> threads;
  std::atomic<int> right{0};
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 50; ++j)
        if (read_smtp_password(key).value_or("") == "shared") ++right;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(right.load(), 16 * 50);
  // Several threads may miss before the first one has filled the cache, so one read cannot be
  // demanded. Each thread can miss only on its first call, because its own read has filled the
  // cache before its second; with 16 threads that makes at most 16 reads for 800 answers.
  EXPECT_LE(store_->read_count(), 16u) << "after the first reads every answer comes from memory";
}

// A value whose copy fails, to reach the failure path of a cache under its lock.
struct Fragile {
  // Only copy construction throws, and only with this flag set. Moves stay harmless, so such a
  // value can be put into a cache and fails when it is copied out.
  bool explode = false;
  Fragile() = default;
  explicit Fragile(bool e) : explode(e) {}
  Fragile(const Fragile& other) : explode(other.explode) {
    if (explode) throw std::runtime_error("copy failed");
  }
  Fragile& operator=(const Fragile&) = default;
  Fragile(Fragile&&) = default;
  Fragile& operator=(Fragile&&) = default;
};

// A password goes only to the server and user it was entered for; an older item is bound to the
// first server each protocol uses it with. The binding lives in the store item, so a new process
// (here: a key read afresh from the store) holds to it too.
TEST_F(smtpPasswordStore, APasswordIsOnlyHandedOutForTheServersItWasEnteredFor) {
  // The spaces and capital letters are there on purpose: the attributes checked below must hold
  // the trimmed user name and the trimmed, lower-case host.
  const auto smtp = CredentialEndpoint::of(" SMTP.Example.com ", 587, " ann@example.com ");
  const auto imap = CredentialEndpoint::of("imap.example.com", 993, "ann@example.com");
  struct Case {
    const char* label;
    CredentialUse use;
    CredentialEndpoint endpoint;
    bool allowed;
  };
  // Each refused case differs from the saved binding in one respect, so host, port, user name and
  // use are each shown to matter by themselves.
  const std::vector<Case> cases = {
      {"the SMTP server, host in another letter case", CredentialUse::smtp, CredentialEndpoint::of("smtp.example.COM", 587, "ann@example.com"), true},
      {"the IMAP server", CredentialUse::imap, imap, true},
      {"another SMTP host", CredentialUse::smtp, CredentialEndpoint::of("attacker.example", 587, "ann@example.com"), false},
      {"another SMTP port", CredentialUse::smtp, CredentialEndpoint::of("smtp.example.com", 25, "ann@example.com"), false},
      {"another SMTP user", CredentialUse::smtp, CredentialEndpoint::of("smtp.example.com", 587, "bob@example.com"), false},
      {"the SMTP server named for IMAP", CredentialUse::imap, smtp, false},
      {"another IMAP host", CredentialUse::imap, CredentialEndpoint::of("imap.attacker.example", 993, "ann@example.com"), false},
  };
  const std::string key = fresh_key("bound");
  // The flag is passed as false, but saving sets it from the endpoints, so this item counts as
  // entered for named servers.
  ASSERT_TRUE(save_smtp_password(key, "secret", CredentialBinding{false, smtp, imap}));
  auto attributes = store_->peek_attributes(kService, key);
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->at("smtp-host"), "smtp.example.com");
  EXPECT_EQ(attributes->at("smtp-port"), "587");
  EXPECT_EQ(attributes->at("smtp-user"), "ann@example.com");
  EXPECT_EQ(attributes->at("imap-host"), "imap.example.com");

  // The same key read back from the store in a fresh process: copied to a new key.
  const std::string reread = fresh_key("bound-reread");
  // Written past the caches, so the first lookup of this key has to rebuild the binding from the
  // attributes; the later ones check the cached copy.
  ASSERT_TRUE(store_->write_item(kService, reread, "secret", *attributes));
  for (const auto& account : {key, reread}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(account + ": " + c.label);
      auto password = read_smtp_password_for(account, c.use, c.endpoint);
      if (c.allowed) {
        // Falling back to the error text makes a failed comparison print why the password was
        // refused.
        EXPECT_EQ(password.value_or(password.error()), "secret");
      } else {
        ASSERT_FALSE(password);
        EXPECT_EQ(password.error(), unbound_endpoint_error(c.use, c.endpoint));
      }
    }
  }
  EXPECT_EQ(unbound_endpoint_error(CredentialUse::imap, CredentialEndpoint::of("Mail.Example", 143, "ann")),
            "The saved password of this sender account was not entered for the IMAP server mail.example:143 with the "
            "user name \"ann\". Enter the password again to use it there.");

  // Entered for SMTP alone: the mailbox needs the password again.
  const std::string smtp_only = fresh_key("smtp-only");
  // The missing IMAP endpoint leads to a refusal, not to binding on first use, because one
  // endpoint was named when the password was saved.
  ASSERT_TRUE(save_smtp_password(smtp_only, "secret", CredentialBinding{false, smtp, std::nullopt}));
  EXPECT_FALSE(read_smtp_password_for(smtp_only, CredentialUse::imap, imap));
  EXPECT_TRUE(read_smtp_password_for(smtp_only, CredentialUse::smtp, smtp));
}

// Each protocol binds separately: after the SMTP use fixes its server, IMAP is still free to bind
// to its own. From then on a different host, or port 143 instead of 993, is refused.
TEST_F(smtpPasswordStore, AnItemStoredBeforeBindingIsBoundByEachProtocolsFirstUse) {
  const auto smtp = CredentialEndpoint::of("smtp.example.com", 587, "ann@example.com");
  const auto imap = CredentialEndpoint::of("imap.example.com", 993, "ann@example.com");
  const std::string key = fresh_key("legacy");
  // A direct write without attributes gives an item that carries no binding at all.
  ASSERT_TRUE(store_->write(kService, key, "old secret"));
  EXPECT_EQ(read_smtp_password_for(key, CredentialUse::smtp, smtp).value(), "old secret");
  EXPECT_EQ(store_->peek_attributes(kService, key)->at("smtp-host"), "smtp.example.com");
  EXPECT_FALSE(read_smtp_password_for(key, CredentialUse::smtp, CredentialEndpoint::of("other.example", 587, "ann@example.com")));
  EXPECT_EQ(read_smtp_password_for(key, CredentialUse::imap, imap).value(), "old secret");
  EXPECT_FALSE(read_smtp_password_for(key, CredentialUse::imap, CredentialEndpoint::of("imap.example.com", 143, "ann@example.com")));
  const auto attributes = *store_->peek_attributes(kService, key);
  // The flag is still false after both uses have been bound: binding on first use fills in the
  // endpoints but does not claim that the password was entered for them.
  EXPECT_EQ(binding_of(attributes), (CredentialBinding{false, smtp, imap}));
  // Each binding rewrites the whole item, so the password has to come through both writes
  // unchanged.
  EXPECT_EQ(store_->peek(kService, key), "old secret");

  // Saved without servers (an older interface layer): the same.
  const std::string unnamed = fresh_key("unnamed");
  // The default binding names no endpoint, so the flag is stored as false and the first use binds,
  // as for the item above.
  ASSERT_TRUE(save_smtp_password(unnamed, "pw"));
  EXPECT_TRUE(read_smtp_password_for(unnamed, CredentialUse::smtp, smtp));
  EXPECT_FALSE(read_smtp_password_for(unnamed, CredentialUse::smtp, CredentialEndpoint::of("other.example", 587, "ann@example.com")));

  // A binding that cannot be written leaves the password unsent.
  const std::string unwritable = fresh_key("unwritable");
  ASSERT_TRUE(store_->write(kService, unwritable, "pw"));
  store_->set_failure(Operation::write, "the keyring is read-only");
  // Reading still works here and only the write fails, so this error shows that the password is
  // held back until its binding is stored.
  EXPECT_EQ(read_smtp_password_for(unwritable, CredentialUse::smtp, smtp).error(),
            "Could not save the SMTP password securely: the keyring is read-only");
  store_->set_failure(Operation::write, std::nullopt);
}

TEST_F(smtpPasswordStore, TheSaveCommandBindsThePasswordToTheServersItNames) {
  const std::string key = fresh_key("command");
  SaveSmtpCredentialInput input;
  input.account_key = key;
  input.password = "typed";
  input.smtp = CredentialEndpointInput{"smtp.example.com", 465, "ann@example.com"};
  ASSERT_TRUE(save_smtp_credential(input));
  // The flag is true because the command named an SMTP server. IMAP stays empty, so a mailbox
  // would have to ask for the password again.
  EXPECT_EQ(binding_of(*store_->peek_attributes(kService, key)),
            (CredentialBinding{true, CredentialEndpoint::of("smtp.example.com", 465, "ann@example.com"), std::nullopt}));
  // An explicit null for a server must decode like an absent one, not as an error.
  auto decoded = SaveSmtpCredentialInput::from_json(commands::Json::parse(
      R"({"accountKey":"a@b.c","password":"p","smtp":{"host":"h","port":25,"username":"u"},"imap":null})"));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->smtp->host, "h");
  EXPECT_FALSE(decoded->imap);
}

// Uses a cache of its own, since the failure lasts as long as the object and would spoil a shared
// one for other tests.
TEST(smtpProcessCache, AFailureUnderTheLockMakesTheCacheUnusable) {
  ProcessCache<Fragile> cache;
  EXPECT_TRUE(cache.put("calm", Fragile(false)));
  EXPECT_TRUE(cache.find("calm").has_value());
  EXPECT_TRUE(cache.put("bomb", Fragile(true)));  // moved in: no copy yet
  EXPECT_FALSE(cache.find("bomb").has_value());   // the copy out fails under the lock
  EXPECT_TRUE(cache.unusable());
  // The entry itself was never damaged, but a cache that failed under its lock no longer gives out
  // anything.
  EXPECT_FALSE(cache.find("calm").has_value()) << "every lookup misses from now on";
  EXPECT_FALSE(cache.put("more", Fragile(false)));
  cache.erase("calm");
  // The callback's result must not come back either: an unusable cache yields an empty result
  // instead of 1.
  EXPECT_FALSE(cache.with_entries([](auto&) { return 1; }).has_value());
}

}  // namespace
}  // namespace velmora::mail
