#pragma once
// The Google OAuth client: the built-in one from the environment ("velmora") or the Desktop client
// the user imported from Google's JSON file ("custom", kept in the credential store), the import
// itself, its removal and the availability report.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/json.h"
#include "core/commands/result_records.h"

namespace velmora::signin {

inline constexpr std::string_view kGoogleConfigurationService = "com.velmora.desktop.oauth.google-config";
inline constexpr std::string_view kGoogleConfigurationAccount = "custom-desktop-client";

// Stored as compact JSON: client_id, client_secret (text or null), auth_uri, token_uri.
struct GoogleOAuthClientConfiguration {
  std::string client_id;
  std::optional<std::string> client_secret;
  std::string auth_uri;
  std::string token_uri;

  commands::OrderedJson to_json() const;
  static std::expected<GoogleOAuthClientConfiguration, std::string> from_json(const commands::Json& value);
};

// $VELMORA_GOOGLE_CLIENT_ID (trimmed, required) and $VELMORA_GOOGLE_CLIENT_SECRET (trimmed; empty
// means none) with Google's own endpoints; read anew at every call.
std::expected<GoogleOAuthClientConfiguration, std::string> built_in_google_configuration();
std::expected<GoogleOAuthClientConfiguration, std::string> read_custom_google_configuration();
// "custom" or "velmora", compared exactly.
std::expected<GoogleOAuthClientConfiguration, std::string> google_configuration_for_source(std::string_view source);

// An https address on exactly `expected_host`, returned in normalised form. Errors: "{label} is not
// a valid URL: {}", "{label} must use the official Google HTTPS endpoint."
std::expected<std::string, std::string> validate_google_endpoint(std::string_view address,
                                                                 std::string_view expected_host,
                                                                 std::string_view label);

// Ids longer than 28 bytes: the first 12, "…", the last 16.
std::string google_client_id_hint(std::string_view client_id);

// Checks a Google Desktop client file (at most 100,000 bytes) and stores its client; the file's
// text itself is not kept.
std::expected<commands::GoogleOAuthImportResult, std::string> import_google_configuration(
    std::string_view json_contents);
std::expected<commands::GoogleOAuthImportResult, std::string> delete_custom_google_oauth_configuration();
commands::GoogleOAuthConfiguration get_google_oauth_configuration();

}  // namespace velmora::signin
