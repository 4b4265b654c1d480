/*
 * Checks the stored credential functions against a memory store that each test installs as the
 * default for its own duration. Items are seeded either through a save or by writing raw text to
 * the store, and results are compared as exact JSON or exact message texts. The Google tests that
 * need a copy in memory each use their own address, so a copy left by one cannot answer for
 * another. One test wraps the store to pause a read, which fixes the order of a read and a delete
 * on two threads.
 */
#include "core/signin/oauth_credentials.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/mail/access_token_cache.h"
#include "core/signin/provider_fake_peer.h"

namespace velmora::signin {
namespace {

using mail::ApiTokenProvider;
using testing::CredentialStoreScope;
using Operation = platform::MemoryCredentialStore::Operation;

// Filled by position in the member order of StoredOAuthCredential, so a reordering there must be
// repeated here. Only the email and the refresh token vary between tests.
StoredOAuthCredential credential(std::string email, std::string refresh = "refresh-1") {
  return {refresh, {"openid", "email"}, "sub-1", std::move(email), "2025-03-01T09:15:02.417+00:00", "velmora"};
}

TEST(StoredCredentials, AreCompactJsonInAFixedOrder) {
  CredentialStoreScope scope;
  ASSERT_TRUE(save_microsoft_oauth_credential(credential("morgan@example.com")).has_value());
  // peek gives the raw stored text, so this pins the key order and the absence of spaces. The
  // value_or turns a missing item into a failed comparison.
  EXPECT_EQ(scope.store().peek(kMicrosoftCredentialService, "morgan@example.com").value_or(""),
            R"({"refreshToken":"refresh-1","scopes":["openid","email"],"providerAccountId":"sub-1","email":"morgan@example.com","connectedAt":"2025-03-01T09:15:02.417+00:00","configurationSource":"velmora"})");
  StoredZohoOAuthCredential zoho{"r", {"ZohoMail.accounts.READ"}, "42", "zed@example.com", "t", "custom", "eu",
                                 "https://accounts.zoho.eu", "https://mail.zoho.eu"};
  ASSERT_TRUE(save_zoho_oauth_credential(zoho).has_value());
  EXPECT_EQ(scope.store().peek(kZohoCredentialService, "zed@example.com").value_or(""),
            R"({"refreshToken":"r","scopes":["ZohoMail.accounts.READ"],"providerAccountId":"42","email":"zed@example.com","connectedAt":"t","configurationSource":"custom","region":"eu","accountsBaseUrl":"https://accounts.zoho.eu","mailApiBaseUrl":"https://mail.zoho.eu"})");
  auto read = read_zoho_oauth_credential("  ZED@example.com ");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->mail_api_base_url, "https://mail.zoho.eu");
}

TEST(StoredCredentials, ReportReadFailuresWithTheProviderTexts) {
  CredentialStoreScope scope;
  struct Case {
    std::string address;
    std::string stored;  // empty: nothing stored
    std::string google, microsoft, zoho;
  };
  // Three stages of failure: an address that is empty once trimmed, an address with no item, and
  // an item that parses but lacks keys. With only refreshToken present, scopes is the first key
  // reported missing.
  const std::vector<Case> cases = {
      {"   ", "", "Google account email is required.", "Microsoft account email is required.",
       "Zoho account email is required."},
      {"absent@example.com", "", "No saved Google OAuth credential was found. Reconnect the Gmail sender.",
       "No saved Microsoft OAuth credential was found. Reconnect the Microsoft sender.",
       "No saved Zoho OAuth credential was found. Reconnect the Zoho sender."},
      {"broken@example.com", R"({"refreshToken":"r"})",
       "The saved Google OAuth credential is invalid: missing field `scopes`",
       "The saved Microsoft OAuth credential is invalid: missing field `scopes`",
       "The saved Zoho OAuth credential is invalid: missing field `scopes`"},
  };
  for (const auto& c : cases) {
    // The same broken text goes under all three services, because scopes is required by the Zoho
    // record as well.
    if (!c.stored.empty())
      for (auto service : {kGoogleCredentialService, kMicrosoftCredentialService, kZohoCredentialService})
        scope.store().write(service, c.address, c.stored);
    EXPECT_EQ(read_google_oauth_credential(c.address).error(), c.google);
    EXPECT_EQ(read_microsoft_oauth_credential(c.address).error(), c.microsoft);
    EXPECT_EQ(read_zoho_oauth_credential(c.address).error(), c.zoho);
  }
  // Nothing is stored for this address either, so the expected text also shows that a failing
  // store is told apart from a missing item.
  scope.store().set_failure(Operation::read, "the keyring is locked");
  EXPECT_EQ(read_microsoft_oauth_credential("x@example.com").error(),
            "Could not read the Microsoft OAuth credential: the keyring is locked");
  scope.store().set_failure(Operation::write, "denied");
  // An empty record is enough: the error expected is the one from the store's write, not a
  // complaint about empty fields.
  EXPECT_EQ(save_zoho_oauth_credential({}).error(), "Could not save the Zoho OAuth credential: denied");
}

TEST(GoogleCredentials, AreKeptInMemoryOnceReadOrSaved) {
  CredentialStoreScope scope;
  // Written to the store directly and not through a save, so that the first read has to fetch it
  // and make the copy in memory.
  scope.store().write(kGoogleCredentialService, "memory@example.com", credential("memory@example.com").to_json().dump());
  ASSERT_TRUE(read_google_oauth_credential(" Memory@EXAMPLE.com ").has_value());
  // Counted after the first read; an equal count later proves that the second read did not reach
  // the store.
  const auto reads = scope.store().read_count();
  // Another program changes the item: the copy in memory still answers.
  scope.store().write(kGoogleCredentialService, "memory@example.com", "{broken");
  auto again = read_google_oauth_credential("memory@example.com");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->refresh_token, "refresh-1");
  EXPECT_EQ(scope.store().read_count(), reads);

  // A save replaces the copy and drops the cached access token.
  mail::put_cached_api_access_token(ApiTokenProvider::google, "memory@example.com", "refresh-2", "access");
  ASSERT_TRUE(save_google_oauth_credential(credential("memory@example.com", "refresh-2")).has_value());
  EXPECT_EQ(read_google_oauth_credential("memory@example.com")->refresh_token, "refresh-2");
  // The lookup uses the refresh token the entry was put under. A miss therefore comes from the
  // save dropping the entry and not from a mismatch of tokens.
  EXPECT_FALSE(mail::get_cached_api_access_token(ApiTokenProvider::google, "memory@example.com", "refresh-2"));

  // A delete drops the copy as well: the next read goes to the store.
  ASSERT_TRUE(delete_google_oauth_credential("memory@example.com").has_value());
  EXPECT_EQ(read_google_oauth_credential("memory@example.com").error(),
            "No saved Google OAuth credential was found. Reconnect the Gmail sender.");
}

// A credential store whose reads, once held, wait after reading the item until released: a delete
// can then come between a read and what the reader does with the record.
class HeldReadStore final : public platform::CredentialStore {
 public:
  // The inner store is held by reference and must outlive this wrapper; in the test below the
  // CredentialStoreScope owns it.
  explicit HeldReadStore(platform::MemoryCredentialStore& inner) : inner_(inner) {}
  std::expected<platform::CredentialItem, platform::CredentialError> read_item(std::string_view service,
                                                                             std::string_view account) override {
    // The inner read comes before the wait, so a held reader carries the item as it was before a
    // delete that runs meanwhile.
    auto result = inner_.read_item(service, account);
    std::unique_lock lock(mutex_);
    if (hold_) {
      waiting_ = true;
      // Wakes the test thread in wait_until_a_read_waits. Both directions share one condition
      // variable, hence notify_all and a predicate on each wait.
      changed_.notify_all();
      // Waiting gives up the mutex, without which release could not clear hold_ and the reader
      // would never wake.
      changed_.wait(lock, [&] { return !hold_; });
    }
    return result;
  }
  std::expected<void, platform::CredentialError> write_item(std::string_view service, std::string_view account,
                                                            std::string_view secret,
                                                            const platform::CredentialAttributes& attributes) override {
    return inner_.write_item(service, account, secret, attributes);
  }
  // Passes through without looking at hold_: the test deletes while a reader is held, and a
  // waiting removal would block it for good.
  std::expected<void, platform::CredentialError> remove(std::string_view service, std::string_view account) override {
    return inner_.remove(service, account);
  }
  // Has to be called before the reader starts, or the read may pass the check without waiting.
  void hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  // Returns once a read has fetched its item and is waiting. waiting_ is not reset afterwards, so
  // one store serves for a single hold.
  void wait_until_a_read_waits() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    hold_ = false;
    changed_.notify_all();
  }

 private:
  platform::MemoryCredentialStore& inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool hold_ = false;
  bool waiting_ = false;
};

// The order forced here: the reader fetches the item, the delete removes it, then the reader goes
// on with its record. If that late reader kept a copy in memory, the last read would be answered
// from it instead of reporting a missing credential.
TEST(GoogleCredentials, AReadUnderWayWhenTheCredentialIsDeletedKeepsNoCopy) {
  CredentialStoreScope scope;
  scope.store().write(kGoogleCredentialService, "late@example.com", credential("late@example.com").to_json().dump());
  auto held = std::make_shared<HeldReadStore>(scope.store());
  platform::set_default_credential_store(held);
  held->hold();
  // Starts as an error, so a success can only come from the reader. The main thread looks at it
  // after the join, which is why it needs no lock.
  std::expected<StoredGoogleOAuthCredential, std::string> early = std::unexpected(std::string("not read"));
  std::thread reader([&] { early = read_google_oauth_credential("late@example.com"); });
  held->wait_until_a_read_waits();
  ASSERT_TRUE(delete_google_oauth_credential("late@example.com").has_value());
  held->release();
  reader.join();
  EXPECT_TRUE(early.has_value()) << "it read the item before the delete";
  EXPECT_EQ(read_google_oauth_credential("late@example.com").error(),
            "No saved Google OAuth credential was found. Reconnect the Gmail sender.");
}

// The capital É lies outside A to Z, so the Google read leaves it alone and looks for a key that
// is not stored. The has and delete commands fold it to é and reach the item.
TEST(GoogleCredentials, ReadLowerCasesOnlyAsciiLettersWhileHasAndDeleteLowerCaseFully) {
  CredentialStoreScope scope;
  scope.store().write(kGoogleCredentialService, "élodie@example.com", credential("élodie@example.com").to_json().dump());
  EXPECT_TRUE(read_google_oauth_credential(" élodie@EXAMPLE.COM").has_value());
  EXPECT_FALSE(read_google_oauth_credential("Élodie@example.com").has_value());
  EXPECT_TRUE(has_google_oauth_credential(" Élodie@example.com ")->credential_exists);
  EXPECT_TRUE(delete_google_oauth_credential("Élodie@example.com").has_value());
  // A delete of a missing item also succeeds, so only the empty store shows that the right key was
  // removed.
  EXPECT_EQ(scope.store().item_count(), 0u);
}

TEST(CredentialCommands, TestAndRemoveItems) {
  CredentialStoreScope scope;
  struct Case {
    std::string_view service;
    // One signature for all three providers; each provider's result has to convert to
    // OAuthCredentialResult for the table to hold its functions.
    std::function<std::expected<commands::OAuthCredentialResult, std::string>(std::string_view)> has, remove;
    ApiTokenProvider provider;
    std::string exists, missing, removed, inspect_error, remove_error;
  };
  const std::vector<Case> cases = {
      {kGoogleCredentialService, has_google_oauth_credential, delete_google_oauth_credential, ApiTokenProvider::google,
       "Google OAuth credential exists.", "Google OAuth credential does not exist.", "Google OAuth credential removed.",
       "Could not inspect the Google OAuth credential: x", "Could not remove the Google OAuth credential: x"},
      {kMicrosoftCredentialService, has_microsoft_oauth_credential, delete_microsoft_oauth_credential,
       ApiTokenProvider::microsoft, "A Microsoft OAuth credential is stored securely.",
       "No Microsoft OAuth credential is stored for this account.",
       "Microsoft OAuth credential removed from secure storage.", "Could not inspect the Microsoft OAuth credential: x",
       "Could not remove the Microsoft OAuth credential: x"},
      {kZohoCredentialService, has_zoho_oauth_credential, delete_zoho_oauth_credential, ApiTokenProvider::zoho,
       "A Zoho OAuth credential is stored securely.", "No Zoho OAuth credential is stored for this account.",
       "Zoho OAuth credential removed from secure storage.", "Could not inspect the Zoho OAuth credential: x",
       "Could not remove the Zoho OAuth credential: x"},
  };
  for (const auto& c : cases) {
    // A new store for each provider starts without the items and failures set for the one before;
    // the outer scope's store returns when it ends.
    CredentialStoreScope fresh;
    // A broken item still exists.
    fresh.store().write(c.service, "kim@example.com", "{not json");
    EXPECT_EQ(c.has(" KIM@example.com")->to_json().dump(),
              "{\"success\":true,\"credentialExists\":true,\"message\":\"" + c.exists + "\"}");
    mail::put_cached_api_access_token(c.provider, "kim@example.com", "r", "access");
    EXPECT_EQ(c.remove("Kim@Example.com ")->to_json().dump(),
              "{\"success\":true,\"credentialExists\":false,\"message\":\"" + c.removed + "\"}");
    // Looked up with the same refresh token "r" as it was put with, so the miss is the removal's
    // doing.
    EXPECT_FALSE(mail::get_cached_api_access_token(c.provider, "kim@example.com", "r"));
    EXPECT_EQ(c.has("kim@example.com")->to_json().dump(),
              "{\"success\":true,\"credentialExists\":false,\"message\":\"" + c.missing + "\"}");
    // Removing what is not there succeeds.
    EXPECT_TRUE(c.remove("kim@example.com").has_value());

    // A failing removal still drops the cached token.
    fresh.store().write(c.service, "kim@example.com", "{}");
    mail::put_cached_api_access_token(c.provider, "kim@example.com", "r", "access");
    fresh.store().set_failure(Operation::remove, "x");
    EXPECT_EQ(c.remove("kim@example.com").error(), c.remove_error);
    EXPECT_FALSE(mail::get_cached_api_access_token(c.provider, "kim@example.com", "r"));
    // The item survives the failed removal while the token is gone, which shows that the token is
    // dropped whatever the store answers.
    EXPECT_TRUE(fresh.store().peek(c.service, "kim@example.com").has_value());
    // The has command looks through a store read, so a read failure must surface as an error and
    // not as a missing credential.
    fresh.store().set_failure(Operation::read, "x");
    EXPECT_EQ(c.has("kim@example.com").error(), c.inspect_error);
  }
}

}  // namespace
}  // namespace velmora::signin
