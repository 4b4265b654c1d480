#pragma once
// The Microsoft OAuth public client: built in from the environment ("velmora") or saved by the
// user ("custom", kept in the credential store), with its tenant; saving, removal and the
// availability report.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/json.h"
#include "core/commands/result_records.h"

namespace velmora::signin {

inline constexpr std::string_view kMicrosoftConfigurationService = "com.velmora.desktop.oauth.microsoft-config";
inline constexpr std::string_view kMicrosoftConfigurationAccount = "custom-public-client";

// Stored as compact JSON: client_id, tenant.
struct MicrosoftOAuthClientConfiguration {
  std::string client_id;
  std::string tenant;

  commands::OrderedJson to_json() const;
  static std::expected<MicrosoftOAuthClientConfiguration, std::string> from_json(const commands::Json& value);
};

// The argument of save_custom_microsoft_oauth_configuration: {clientId, tenant?}.
struct MicrosoftOAuthConfigurationInput {
  std::string client_id;
  std::optional<std::string> tenant;

  static std::expected<MicrosoftOAuthConfigurationInput, std::string> from_json(const commands::Json& value);
};

// $VELMORA_MICROSOFT_CLIENT_ID (trimmed, required) and $VELMORA_MICROSOFT_TENANT (validated;
// unset means "common").
std::expected<MicrosoftOAuthClientConfiguration, std::string> built_in_microsoft_configuration();
std::expected<MicrosoftOAuthClientConfiguration, std::string> read_custom_microsoft_configuration();
std::expected<MicrosoftOAuthClientConfiguration, std::string> microsoft_configuration_for_source(std::string_view source);

// Trimmed; empty gives "common"; otherwise ASCII letters, digits, "-" and "." only, case kept.
std::expected<std::string, std::string> validate_microsoft_tenant(std::string_view text);

// Ids of 25 bytes or more: the first 8, "…", the last 8.
std::string microsoft_client_id_hint(std::string_view client_id);

std::expected<commands::MicrosoftOAuthConfigurationResult, std::string> save_custom_microsoft_oauth_configuration(
    const MicrosoftOAuthConfigurationInput& input);
std::expected<commands::MicrosoftOAuthConfigurationResult, std::string> delete_custom_microsoft_oauth_configuration();
commands::MicrosoftOAuthConfiguration get_microsoft_oauth_configuration();

}  // namespace velmora::signin
