/*
 * Keeps the OAuth credentials of Google, Microsoft and Zoho as JSON entries in the credential
 * store, one per provider and account address. Shared helpers do the reading, saving, checking and
 * deleting, and a table of texts per provider tells them which service and messages to use. Google
 * credentials also have an in-memory copy, which reads try first and saves replace. Deletion
 * shares one mutex and a count per account with the code that fills caches or stores rotated
 * tokens, so that late work does not bring a deleted credential back.
 */
#include "core/signin/oauth_credentials.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "core/commands/decode.h"
#include "core/mail/access_token_cache.h"
#include "core/mail/account_key.h"
#include "core/mail/process_cache.h"
#include "core/mail/provider_text.h"
#include "core/platform/credential_store.h"

namespace velmora::signin {

namespace {

using commands::FieldReader;
using commands::Json;
using commands::OrderedJson;
using commands::OAuthCredentialResult;
using mail::ApiTokenProvider;

// The texts of one provider's credential operations.
struct CredentialTexts {
  // The service selects the store entries, while token_provider selects the cached access tokens
  // and the deletion counts. Both must name the same provider, or a delete would clear the wrong
  // caches.
  std::string_view service;
  ApiTokenProvider token_provider;
  std::string_view email_required;
  std::string_view no_item;
  std::string_view read_failed;      // "{}": the store's text
  std::string_view invalid;          // "{}": the parser's text
  // This and the other texts that end in a colon and a space get the cause appended; the rest are
  // returned as they stand.
  std::string_view serialize_failed;
  std::string_view save_failed;
  std::string_view exists;
  std::string_view does_not_exist;
  std::string_view inspect_failed;
  std::string_view removed;
  std::string_view remove_failed;
};

// The values are matched to the fields by position. Most are texts of the same type, so two
// swapped lines would still compile and give the wrong message; a new field needs its value at the
// same place in all three tables.
constexpr CredentialTexts kGoogle{
    kGoogleCredentialService,
    ApiTokenProvider::google,
    "Google account email is required.",
    "No saved Google OAuth credential was found. Reconnect the Gmail sender.",
    "Could not read the Google OAuth credential: ",
    "The saved Google OAuth credential is invalid: ",
    "Could not serialize the Google OAuth credential: ",
    "Could not save the Google OAuth credential: ",
    "Google OAuth credential exists.",
    "Google OAuth credential does not exist.",
    "Could not inspect the Google OAuth credential: ",
    "Google OAuth credential removed.",
    "Could not remove the Google OAuth credential: ",
};

constexpr CredentialTexts kMicrosoft{
    kMicrosoftCredentialService,
    ApiTokenProvider::microsoft,
    "Microsoft account email is required.",
    "No saved Microsoft OAuth credential was found. Reconnect the Microsoft sender.",
    "Could not read the Microsoft OAuth credential: ",
    "The saved Microsoft OAuth credential is invalid: ",
    "Could not serialize the Microsoft OAuth credential: ",
    "Could not save the Microsoft OAuth credential: ",
    "A Microsoft OAuth credential is stored securely.",
    "No Microsoft OAuth credential is stored for this account.",
    "Could not inspect the Microsoft OAuth credential: ",
    "Microsoft OAuth credential removed from secure storage.",
    "Could not remove the Microsoft OAuth credential: ",
};

constexpr CredentialTexts kZoho{
    kZohoCredentialService,
    ApiTokenProvider::zoho,
    "Zoho account email is required.",
    "No saved Zoho OAuth credential was found. Reconnect the Zoho sender.",
    "Could not read the Zoho OAuth credential: ",
    "The saved Zoho OAuth credential is invalid: ",
    "Could not serialize the Zoho OAuth credential: ",
    "Could not save the Zoho OAuth credential: ",
    "A Zoho OAuth credential is stored securely.",
    "No Zoho OAuth credential is stored for this account.",
    "Could not inspect the Zoho OAuth credential: ",
    "Zoho OAuth credential removed from secure storage.",
    "Could not remove the Zoho OAuth credential: ",
};

// The in-memory copies of Google credentials, keyed by the address with A to Z lower-cased.
mail::ProcessCache<StoredGoogleOAuthCredential>& google_credential_cache() {
  // A function-local static is built on first use, with initialisation that is safe between
  // threads, and every caller shares that one cache.
  static mail::ProcessCache<StoredGoogleOAuthCredential> cache;
  return cache;
}

std::string google_cache_key(std::string_view address) {
  return mail::ascii_lower(mail::trim_unicode_space(address));
}

// Serialises the deletion of a stored credential against the work that would write something of
// it back afterwards: a Google read that fills the in-memory copy, a refresh that stores a rotated
// token or caches an access token. Held for a delete as a whole and for one such write with its
// check, never across a network request. Each delete also counts up its account's deletions, so a
// read that began before it can tell. Taken before any cache lock.
struct DeletionGuard {
  std::mutex mutex;
  std::map<std::pair<ApiTokenProvider, std::string>, std::uint64_t> deletions;  // by provider and key
};

DeletionGuard& deletion_guard() {
  static DeletionGuard guard;
  return guard;
}

// The caller must hold the guard's mutex. Looking up with find avoids creating an entry for each
// account that is read; a missing entry counts as 0, meaning no deletion in this process so far.
std::uint64_t deletions_locked(ApiTokenProvider provider, const std::string& key) {
  auto& deletions = deletion_guard().deletions;
  auto it = deletions.find({provider, key});
  return it == deletions.end() ? 0 : it->second;
}

// Takes the mutex itself, and a std::mutex cannot be taken twice by one thread, so code already
// holding it must call deletions_locked instead.
std::uint64_t deletions_of(ApiTokenProvider provider, const std::string& key) {
  std::lock_guard lock(deletion_guard().mutex);
  return deletions_locked(provider, key);
}

// The fields every provider's stored credential has, in their stored order.
template <class Record>
FieldReader& read_common(FieldReader& reader, Record& out) {
  // The reader is returned so that a record with more fields can continue the chain, as the Zoho
  // one does.
  return reader.required("refreshToken", out.refresh_token)
      .required("scopes", out.scopes)
      .required("providerAccountId", out.provider_account_id)
      .required("email", out.email)
      .required("connectedAt", out.connected_at)
      .required("configurationSource", out.configuration_source);
}

// Writes the same six keys that read_common requires. A key changed in one place alone would make
// newly saved credentials unreadable.
template <class Record>
OrderedJson common_json(const Record& record) {
  OrderedJson out = OrderedJson::object();
  out["refreshToken"] = record.refresh_token;
  out["scopes"] = record.scopes;
  out["providerAccountId"] = record.provider_account_id;
  out["email"] = record.email;
  out["connectedAt"] = record.connected_at;
  out["configurationSource"] = record.configuration_source;
  return out;
}

// The account is used as given, so callers normalise it first. A missing entry, a store failure
// and invalid content give different messages; malformed JSON and missing fields share the
// "invalid" one.
template <class Record>
std::expected<Record, std::string> read_item(const CredentialTexts& texts, const std::string& account) {
  auto secret = platform::default_credential_store()->read(texts.service, account);
  if (!secret) {
    if (secret.error().is_no_entry()) return std::unexpected(std::string(texts.no_item));
    return std::unexpected(std::string(texts.read_failed) + secret.error().text);
  }
  auto parsed = commands::parse_json_strict(*secret);
  if (!parsed) return std::unexpected(std::string(texts.invalid) + parsed.error().text);
  auto record = Record::from_json(*parsed);
  if (!record) return std::unexpected(std::string(texts.invalid) + record.error());
  return record;
}

// The entry is stored under record.email exactly as it stands, while lookups use a trimmed and
// lower-cased key. The caller must therefore pass a normalised address, as the Microsoft sign-in
// does through microsoft_profile_address.
template <class Record>
std::expected<void, std::string> save_item(const CredentialTexts& texts, const Record& record) {
  std::string json;
  // Serialising can throw; catching it here reports the failure as a returned error and leaves the
  // store untouched.
  try {
    json = commands::to_compact_text(record.to_json());
  } catch (const std::exception& error) {
    return std::unexpected(std::string(texts.serialize_failed) + error.what());
  }
  auto written = platform::default_credential_store()->write(texts.service, record.email, json);
  if (!written) return std::unexpected(std::string(texts.save_failed) + written.error().text);
  return {};
}

// Tests for presence alone: the content is not parsed, so an entry that read_item would call
// invalid still counts as existing. A missing entry is a successful answer with the second flag
// false, and other store failures are errors.
std::expected<OAuthCredentialResult, std::string> has_item(const CredentialTexts& texts, std::string_view account_key) {
  const std::string key = mail::unicode_trim_lower(account_key);
  auto secret = platform::default_credential_store()->read(texts.service, key);
  if (secret) return OAuthCredentialResult{true, true, std::string(texts.exists)};
  if (secret.error().is_no_entry()) return OAuthCredentialResult{true, false, std::string(texts.does_not_exist)};
  return std::unexpected(std::string(texts.inspect_failed) + secret.error().text);
}

std::expected<OAuthCredentialResult, std::string> delete_item(const CredentialTexts& texts,
                                                              std::string_view account_key) {
  const std::string key = mail::unicode_trim_lower(account_key);
  // The lock covers the count, both caches and the store removal as one step. Without it, a read
  // or token refresh could slip in between and put back what was just cleared.
  std::lock_guard lock(deletion_guard().mutex);
  // operator[] starts a new account at 0, so its first deletion makes the count 1. It rises before
  // the removal is tried, so even a failed removal keeps reads already under way from filling the
  // cache.
  ++deletion_guard().deletions[{texts.token_provider, key}];
  mail::invalidate_cached_api_access_token(texts.token_provider, key);
  // Google is the one provider here with credentials in memory. If the store removal fails
  // afterwards, the next read simply goes to the store again.
  if (texts.token_provider == ApiTokenProvider::google) google_credential_cache().erase(google_cache_key(account_key));
  auto removed = platform::default_credential_store()->remove(texts.service, key);
  // An entry that is already gone counts as removed, so deleting twice succeeds both times.
  if (!removed && !removed.error().is_no_entry())
    return std::unexpected(std::string(texts.remove_failed) + removed.error().text);
  return OAuthCredentialResult{true, false, std::string(texts.removed)};
}

// The path for providers without an in-memory copy: each read goes to the store, after a blank
// address has been turned away with the provider's own message.
template <class Record>
std::expected<Record, std::string> read_uncached(const CredentialTexts& texts, std::string_view address) {
  const std::string key = mail::unicode_trim_lower(address);
  if (key.empty()) return std::unexpected(std::string(texts.email_required));
  return read_item<Record>(texts, key);
}

}  // namespace

OrderedJson StoredOAuthCredential::to_json() const { return common_json(*this); }

std::expected<StoredOAuthCredential, std::string> StoredOAuthCredential::from_json(const Json& value) {
  StoredOAuthCredential out;
  FieldReader reader(value, "StoredOAuthCredential");
  read_common(reader, out);
  return reader.finish(std::move(out));
}

// The three Zoho fields follow the common six, and from_json requires all nine, so an entry
// lacking its region or either base address is refused as invalid.
OrderedJson StoredZohoOAuthCredential::to_json() const {
  OrderedJson out = common_json(*this);
  out["region"] = region;
  out["accountsBaseUrl"] = accounts_base_url;
  out["mailApiBaseUrl"] = mail_api_base_url;
  return out;
}

std::expected<StoredZohoOAuthCredential, std::string> StoredZohoOAuthCredential::from_json(const Json& value) {
  StoredZohoOAuthCredential out;
  FieldReader reader(value, "StoredZohoOAuthCredential");
  read_common(reader, out)
      .required("region", out.region)
      .required("accountsBaseUrl", out.accounts_base_url)
      .required("mailApiBaseUrl", out.mail_api_base_url);
  return reader.finish(std::move(out));
}

// Returns the in-memory copy when there is one and otherwise reads the store and keeps the result.
// Failed reads are not remembered, so a credential saved later is found by the next call.
std::expected<StoredGoogleOAuthCredential, std::string> read_google_oauth_credential(std::string_view address) {
  const std::string_view trimmed = mail::trim_unicode_space(address);
  if (trimmed.empty()) return std::unexpected(std::string(kGoogle.email_required));
  const std::string key = mail::ascii_lower(trimmed);
  // A hit returns without touching the store or the deletion mutex. It can be trusted to follow
  // deletions because delete_item erases the copy.
  if (auto cached = google_credential_cache().find(key)) return *cached;
  const std::string deletion_key = mail::unicode_trim_lower(address);
  // The count has to be taken before the store is read. If it is 0 here and a delete makes it 1
  // during the read, the comparison below fails and the old record is not cached. Taken after the
  // read, it would miss that delete.
  const auto deletions = deletions_of(ApiTokenProvider::google, deletion_key);
  auto record = read_item<StoredGoogleOAuthCredential>(kGoogle, key);
  if (!record) return record;
  // Kept in memory only when the credential was not deleted while it was being read.
  std::lock_guard lock(deletion_guard().mutex);
  if (deletions_locked(ApiTokenProvider::google, deletion_key) == deletions) google_credential_cache().put(key, *record);
  // The caller still receives a record that was deleted during the read; it is just not kept for
  // later calls.
  return record;
}

// Runs keep while the deletion mutex is held, so no delete can fall between the check and the
// write. For that reason keep must not delete a credential, call this function again or read a
// Google credential, since those take the same mutex. The save functions do not take it. The
// return value tells whether keep ran.
bool while_credential_stored(mail::ApiTokenProvider provider, std::string_view account,
                             std::optional<std::string_view> refresh_token, const std::function<void()>& keep) {
  // Two providers are tested by name and the remaining case is Zoho, so a provider added later
  // would need its own branch here.
  const CredentialTexts& texts = provider == ApiTokenProvider::google      ? kGoogle
                                 : provider == ApiTokenProvider::microsoft ? kMicrosoft
                                                                           : kZoho;
  const std::string key = mail::unicode_trim_lower(account);
  if (key.empty()) return false;
  std::lock_guard lock(deletion_guard().mutex);
  // Reads the store itself, not the Google copy in memory. The common record is enough for all
  // three providers because just the refresh token is compared.
  auto stored = read_item<StoredOAuthCredential>(texts, key);
  // A given refresh token must still be the stored one. If a refresh started with token A and the
  // user has since reconnected and stored B, keep does not run and B stays. Without a token to
  // compare, a readable entry is enough; a missing or unreadable one gives false.
  if (!stored || (refresh_token && stored->refresh_token != *refresh_token)) return false;
  keep();
  return true;
}

std::expected<StoredMicrosoftOAuthCredential, std::string> read_microsoft_oauth_credential(std::string_view address) {
  return read_uncached<StoredMicrosoftOAuthCredential>(kMicrosoft, address);
}

std::expected<StoredZohoOAuthCredential, std::string> read_zoho_oauth_credential(std::string_view address) {
  return read_uncached<StoredZohoOAuthCredential>(kZoho, address);
}

// The store is written first, so a failed save leaves the in-memory copy and the cached access
// token as they were.
std::expected<void, std::string> save_google_oauth_credential(const StoredGoogleOAuthCredential& credential) {
  if (auto saved = save_item(kGoogle, credential); !saved) return saved;
  // The credential cache is released before the token cache is touched: never both locks at once.
  google_credential_cache().put(google_cache_key(credential.email), credential);
  // An access token cached for this account came from the earlier credential, so it is dropped and
  // the next use has to obtain one with the new credential.
  mail::invalidate_cached_api_access_token(ApiTokenProvider::google, credential.email);
  return {};
}

// Writing the store entry is enough for the next read to see the new credential, because Microsoft
// reads are not served from memory.
std::expected<void, std::string> save_microsoft_oauth_credential(const StoredMicrosoftOAuthCredential& credential) {
  return save_item(kMicrosoft, credential);
}

std::expected<void, std::string> save_zoho_oauth_credential(const StoredZohoOAuthCredential& credential) {
  return save_item(kZoho, credential);
}

// Asks the store even when a Google copy is in memory, so the answer reflects what is stored at
// that moment.
std::expected<commands::GoogleOAuthCredentialResult, std::string> has_google_oauth_credential(
    std::string_view account_key) {
  return has_item(kGoogle, account_key);
}
std::expected<commands::MicrosoftOAuthCredentialResult, std::string> has_microsoft_oauth_credential(
    std::string_view account_key) {
  return has_item(kMicrosoft, account_key);
}
std::expected<commands::ZohoOAuthCredentialResult, std::string> has_zoho_oauth_credential(std::string_view account_key) {
  return has_item(kZoho, account_key);
}

// Goes through the shared delete, which for Google clears the in-memory credential as well as the
// cached access token.
std::expected<commands::GoogleOAuthCredentialResult, std::string> delete_google_oauth_credential(
    std::string_view account_key) {
  return delete_item(kGoogle, account_key);
}
std::expected<commands::MicrosoftOAuthCredentialResult, std::string> delete_microsoft_oauth_credential(
    std::string_view account_key) {
  return delete_item(kMicrosoft, account_key);
}
std::expected<commands::ZohoOAuthCredentialResult, std::string> delete_zoho_oauth_credential(
    std::string_view account_key) {
  return delete_item(kZoho, account_key);
}

}  // namespace velmora::signin
