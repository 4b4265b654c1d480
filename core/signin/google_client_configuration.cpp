/*
 * Supplies the OAuth client that Google sign-in runs with, either built from environment variables
 * or loaded from one credential-store entry. Import takes a Google Desktop client file through
 * size, shape, client ID, redirect and endpoint checks, then writes a reduced JSON form that the
 * custom reader later parses back. Reading, writing and removal share the same service and account
 * names, so there is a single custom client at a time. Nothing is cached here: each lookup goes
 * back to the environment or the store, and the availability report simply tries both.
 */
#include "core/signin/google_client_configuration.h"

#include <curl/curl.h>

#include <memory>
#include <vector>

#include "core/commands/decode.h"
#include "core/mail/account_key.h"
#include "core/mail/provider_text.h"
#include "core/platform/credential_store.h"
#include "core/signin/client_configuration_support.h"
#include "core/signin/oauth_endpoints.h"

namespace velmora::signin {

namespace {

using commands::FieldReader;
using commands::Json;
using commands::OrderedJson;

// Inclusive limit: a file of 100,000 bytes is accepted, one of 100,001 is refused before any
// parsing.
constexpr std::size_t kMaxImportBytes = 100'000;

// The inner object of Google's file. Everything but the secret is required, so a file lacking
// redirect_uris fails while decoding and never reaches the loopback check.
struct GoogleDesktopClientInstalled {
  std::string client_id;
  std::string auth_uri;
  std::string token_uri;
  std::optional<std::string> client_secret;
  std::vector<std::string> redirect_uris;

  static std::expected<GoogleDesktopClientInstalled, std::string> from_json(const Json& value) {
    GoogleDesktopClientInstalled out;
    FieldReader reader(value, "GoogleDesktopClientInstalled");
    reader.required("client_id", out.client_id)
        .required("auth_uri", out.auth_uri)
        .required("token_uri", out.token_uri)
        .optional("client_secret", out.client_secret)
        .required("redirect_uris", out.redirect_uris);
    return reader.finish(std::move(out));
  }
};

// Google puts Desktop clients under "installed" and web clients under "web", so a web client's
// file fails here for want of the required member.
struct GoogleDesktopClientFile {
  GoogleDesktopClientInstalled installed;

  static std::expected<GoogleDesktopClientFile, std::string> from_json(const Json& value) {
    GoogleDesktopClientFile out;
    FieldReader reader(value, "GoogleDesktopClientFile");
    reader.required("installed", out.installed);
    return reader.finish(std::move(out));
  }
};

// Lets unique_ptr release the URL handle on each early return of validate_google_endpoint;
// unique_ptr skips the call when the handle is null.
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// Copies one part of a parsed URL, or gives nullopt when curl reports an error, for example for a
// part the URL does not have. Curl allocates the text, so it has to go back through curl_free; the
// owner does that even if building the string throws.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || !raw) return std::nullopt;
  std::unique_ptr<char, CurlStringDeleter> owned(raw);
  return std::string(owned.get());
}

std::string trimmed(std::string_view text) { return std::string(mail::trim_unicode_space(text)); }

}  // namespace

// A missing secret is written as an explicit null, so the stored object has the same four keys
// with or without one.
OrderedJson GoogleOAuthClientConfiguration::to_json() const {
  OrderedJson out = OrderedJson::object();
  out["client_id"] = client_id;
  out["client_secret"] = client_secret ? OrderedJson(*client_secret) : OrderedJson(nullptr);
  out["auth_uri"] = auth_uri;
  out["token_uri"] = token_uri;
  return out;
}

// Reads the form that to_json writes. Entries already in users' credential stores pass through
// here, so renaming a key or adding a required one makes them unreadable.
std::expected<GoogleOAuthClientConfiguration, std::string> GoogleOAuthClientConfiguration::from_json(const Json& value) {
  GoogleOAuthClientConfiguration out;
  FieldReader reader(value, "StoredGoogleOAuthConfiguration");
  reader.required("client_id", out.client_id)
      .optional("client_secret", out.client_secret)
      .required("auth_uri", out.auth_uri)
      .required("token_uri", out.token_uri);
  return reader.finish(std::move(out));
}

std::expected<GoogleOAuthClientConfiguration, std::string> built_in_google_configuration() {
  // An unset variable and one holding only white space both end up empty and count as not
  // configured.
  const std::string client_id = trimmed(environment_text("VELMORA_GOOGLE_CLIENT_ID").value_or(""));
  if (client_id.empty())
    return std::unexpected(std::string(
        "Velmora-owned Google OAuth is not configured in this development build. You can still use a custom Desktop "
        "OAuth JSON file."));
  GoogleOAuthClientConfiguration configuration;
  configuration.client_id = client_id;
  // A blank secret stays unset instead of becoming an empty string, because sign-in adds the
  // client_secret form field whenever the optional holds a value.
  if (auto secret = environment_text("VELMORA_GOOGLE_CLIENT_SECRET")) {
    std::string value = trimmed(*secret);
    if (!value.empty()) configuration.client_secret = std::move(value);
  }
  configuration.auth_uri = std::string(kGoogleAuthorizationEndpoint);
  configuration.token_uri = std::string(kGoogleTokenEndpoint);
  return configuration;
}

std::expected<GoogleOAuthClientConfiguration, std::string> read_custom_google_configuration() {
  auto secret = platform::default_credential_store()->read(kGoogleConfigurationService, kGoogleConfigurationAccount);
  if (!secret) {
    // A missing entry is the normal state before an import and gets its own advice; other store
    // errors keep the store's text.
    if (secret.error().is_no_entry())
      return std::unexpected(std::string(
          "No custom Google OAuth JSON configuration is stored. Import a Desktop app credentials JSON file first."));
    return std::unexpected("Could not read the custom Google OAuth configuration: " + secret.error().text);
  }
  auto parsed = commands::parse_json_strict(*secret);
  if (!parsed) return std::unexpected("The stored custom Google OAuth configuration is invalid: " + parsed.error().text);
  auto configuration = GoogleOAuthClientConfiguration::from_json(*parsed);
  if (!configuration)
    return std::unexpected("The stored custom Google OAuth configuration is invalid: " + configuration.error());
  return configuration;
}

// Sign-in saves the chosen word in the credential as configuration_source, so these two spellings
// are stored data as well as arguments.
std::expected<GoogleOAuthClientConfiguration, std::string> google_configuration_for_source(std::string_view source) {
  if (source == "custom") return read_custom_google_configuration();
  if (source == "velmora") return built_in_google_configuration();
  return std::unexpected(std::string("Unknown Google OAuth configuration source."));
}

std::expected<std::string, std::string> validate_google_endpoint(std::string_view address,
                                                                 std::string_view expected_host,
                                                                 std::string_view label) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  // Curl needs a terminated C string, which a string_view does not guarantee.
  const std::string text(address);
  if (!url) return std::unexpected(std::string(label) + " is not a valid URL: out of memory");
  if (auto code = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME); code != CURLUE_OK)
    return std::unexpected(std::string(label) + " is not a valid URL: " + curl_url_strerror(code));
  const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  const auto host = url_part(url.get(), CURLUPART_HOST);
  if (!scheme || mail::ascii_lower(*scheme) != "https" || !host || mail::ascii_lower(*host) != expected_host)
    return std::unexpected(std::string(label) + " must use the official Google HTTPS endpoint.");
  // Curl reassembles this text from the parsed parts, and import stores it in place of what the
  // file contained.
  auto normalized = url_part(url.get(), CURLUPART_URL);
  if (!normalized) return std::unexpected(std::string(label) + " is not a valid URL: it cannot be written back");
  return *normalized;
}

// The two kept pieces add up to 12 + 16 = 28 bytes, so 29 is the first length at which shortening
// leaves something out.
std::string google_client_id_hint(std::string_view client_id) { return shortened_client_id(client_id, 29, 12, 16); }

// The store is touched only after all checks and the serialisation have succeeded, so a rejected
// file leaves an earlier custom client in place.
std::expected<commands::GoogleOAuthImportResult, std::string> import_google_configuration(
    std::string_view json_contents) {
  if (json_contents.size() > kMaxImportBytes)
    return std::unexpected(std::string(
        "The OAuth JSON file is too large. Select the Desktop OAuth credentials JSON downloaded from Google Cloud."));
  static constexpr std::string_view kInvalidFile = "The selected file is not a valid Google Desktop OAuth JSON file: ";
  auto parsed = commands::parse_json_strict(json_contents);
  if (!parsed) return std::unexpected(std::string(kInvalidFile) + parsed.error().text);
  auto file = GoogleDesktopClientFile::from_json(*parsed);
  if (!file) return std::unexpected(std::string(kInvalidFile) + file.error());
  const auto& installed = file->installed;

  // Trimming comes before the suffix test because a trailing space or line break would defeat
  // ends_with. The trimmed value is also the one stored and used for the hint.
  const std::string client_id = trimmed(installed.client_id);
  if (!client_id.ends_with(kGoogleClientIdSuffix))
    return std::unexpected(std::string("The OAuth client ID does not look like a Google Desktop client ID."));

  bool loopback = false;
  for (const auto& uri : installed.redirect_uris)
    loopback = loopback || uri.starts_with("http://localhost") || uri.starts_with("http://127.0.0.1");
  if (!loopback)
    return std::unexpected(std::string(
        "The OAuth JSON must allow a localhost or 127.0.0.1 loopback redirect. Create a Google OAuth client of type "
        "Desktop app."));

  auto auth_uri = validate_google_endpoint(trimmed(installed.auth_uri), kGoogleAuthorizationHost, "Authorization endpoint");
  if (!auth_uri) return std::unexpected(auth_uri.error());
  auto token_uri = validate_google_endpoint(trimmed(installed.token_uri), kGoogleTokenHost, "Token endpoint");
  if (!token_uri) return std::unexpected(token_uri.error());

  GoogleOAuthClientConfiguration configuration;
  configuration.client_id = client_id;
  // An absent secret and a blank one are both stored as null.
  if (installed.client_secret) {
    std::string secret = trimmed(*installed.client_secret);
    if (!secret.empty()) configuration.client_secret = std::move(secret);
  }
  configuration.auth_uri = std::move(*auth_uri);
  configuration.token_uri = std::move(*token_uri);

  std::string json;
  // Serialising can throw, while callers expect failures as text in the result, so the exception
  // is converted here.
  try {
    json = commands::to_compact_text(configuration.to_json());
  } catch (const std::exception& error) {
    return std::unexpected(std::string("Could not prepare the Google OAuth configuration for secure storage: ") +
                           error.what());
  }
  auto written =
      platform::default_credential_store()->write(kGoogleConfigurationService, kGoogleConfigurationAccount, json);
  if (!written)
    return std::unexpected("Could not save the custom Google OAuth configuration securely: " + written.error().text);
  return commands::GoogleOAuthImportResult{
      true, google_client_id_hint(client_id),
      "Google Desktop OAuth credentials were validated and stored securely. The original JSON file was not copied "
      "into Velmora."};
}

std::expected<commands::GoogleOAuthImportResult, std::string> delete_custom_google_oauth_configuration() {
  auto removed = platform::default_credential_store()->remove(kGoogleConfigurationService, kGoogleConfigurationAccount);
  // Having nothing to remove counts as success, so the call can be repeated without an error.
  if (!removed && !removed.error().is_no_entry())
    return std::unexpected("Could not remove the custom Google OAuth configuration: " + removed.error().text);
  return commands::GoogleOAuthImportResult{true, "", "Custom Google OAuth configuration removed from secure storage."};
}

// Both lookups are reduced to yes or no. A stored entry that cannot be read or parsed is therefore
// reported just like one that does not exist, and its error text is dropped.
commands::GoogleOAuthConfiguration get_google_oauth_configuration() {
  const bool built_in = built_in_google_configuration().has_value();
  const auto custom = read_custom_google_configuration();
  commands::GoogleOAuthConfiguration report;
  report.built_in_configured = built_in;
  report.custom_configured = custom.has_value();
  report.configured = built_in || custom.has_value();
  // Only the shortened ID enters the report; the secret and the endpoints stay out of it.
  if (custom) report.custom_client_id_hint = google_client_id_hint(custom->client_id);
  if (built_in && custom)
    report.message = "Velmora OAuth and custom Google OAuth credentials are both available.";
  else if (built_in)
    report.message = "Velmora-owned Google OAuth is available.";
  else if (custom)
    report.message = "Custom Google Desktop OAuth credentials are available.";
  else
    report.message =
        "No Google OAuth configuration is available yet. Import a Desktop OAuth JSON file or configure the "
        "Velmora-owned OAuth client.";
  return report;
}

}  // namespace velmora::signin
