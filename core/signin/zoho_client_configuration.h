#pragma once
// The Zoho OAuth public client: built in from the environment ("velmora") or saved by the user
// ("custom", kept in the credential store), with its data-centre region; saving, removal and the
// availability report.

#include <expected>
#include <string>
#include <string_view>

#include "core/commands/json.h"
#include "core/commands/result_records.h"

namespace velmora::signin {

inline constexpr std::string_view kZohoConfigurationService = "com.velmora.desktop.oauth.zoho-config";
inline constexpr std::string_view kZohoConfigurationAccount = "custom-public-client";

// Stored as compact JSON: client_id, region.
struct ZohoOAuthClientConfiguration {
  std::string client_id;
  std::string region;

  commands::OrderedJson to_json() const;
  static std::expected<ZohoOAuthClientConfiguration, std::string> from_json(const commands::Json& value);
};

// The argument of save_custom_zoho_oauth_configuration: {clientId, region}.
struct ZohoOAuthConfigurationInput {
  std::string client_id;
  std::string region;

  static std::expected<ZohoOAuthConfigurationInput, std::string> from_json(const commands::Json& value);
};

// $VELMORA_ZOHO_CLIENT_ID (trimmed, required) and $VELMORA_ZOHO_REGION (validated; unset means
// "us", set to the empty text fails).
std::expected<ZohoOAuthClientConfiguration, std::string> built_in_zoho_configuration();
std::expected<ZohoOAuthClientConfiguration, std::string> read_custom_zoho_configuration();
std::expected<ZohoOAuthClientConfiguration, std::string> zoho_configuration_for_source(std::string_view source);

// Ids of 25 bytes or more: the first 8, "…", the last 8.
std::string zoho_client_id_hint(std::string_view client_id);

std::expected<commands::ZohoOAuthConfigurationResult, std::string> save_custom_zoho_oauth_configuration(
    const ZohoOAuthConfigurationInput& input);
std::expected<commands::ZohoOAuthConfigurationResult, std::string> delete_custom_zoho_oauth_configuration();
commands::ZohoOAuthConfiguration get_zoho_oauth_configuration();

}  // namespace velmora::signin
