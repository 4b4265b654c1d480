/*
 * Finds the Zoho client id and region for a sign-in or a refresh, from the environment or from one
 * item in the credential store, and lets the user save, remove and inspect the stored one. The
 * lookups return an error text when a client is absent or unusable, and the report turns those
 * errors into availability flags. Saving normalises the id and region before writing, so what is
 * read back later is already in canonical form. Nothing is cached here: each call reads the
 * environment or the store again.
 */
#include "core/signin/zoho_client_configuration.h"

#include "core/commands/decode.h"
#include "core/mail/account_key.h"
#include "core/platform/credential_store.h"
#include "core/signin/client_configuration_support.h"
#include "core/signin/zoho_regions.h"

namespace velmora::signin {

namespace {

using commands::FieldReader;
using commands::Json;
using commands::OrderedJson;

// For callers that must show some servers and have no way to fail. The second dereference relies
// on "us" being in both region tables.
ZohoRegionEndpoints endpoints_or_us(std::string_view region) {
  if (auto endpoints = zoho_region_endpoints(region)) return *endpoints;
  return *zoho_region_endpoints("us");
}

}  // namespace

// These keys are the stored format and have to match those in from_json below; renaming one would
// make configurations already saved unreadable.
OrderedJson ZohoOAuthClientConfiguration::to_json() const {
  OrderedJson out = OrderedJson::object();
  out["client_id"] = client_id;
  out["region"] = region;
  return out;
}

// Both fields must be present, but the region is not checked against the known ones here; users of
// the configuration look it up and handle a failure themselves.
std::expected<ZohoOAuthClientConfiguration, std::string> ZohoOAuthClientConfiguration::from_json(const Json& value) {
  ZohoOAuthClientConfiguration out;
  FieldReader reader(value, "StoredZohoOAuthConfiguration");
  reader.required("client_id", out.client_id).required("region", out.region);
  return reader.finish(std::move(out));
}

// Takes the camel-case "clientId" of the command argument, unlike the "client_id" of the stored
// form. Blank ids and unknown regions pass here and are refused when saving.
std::expected<ZohoOAuthConfigurationInput, std::string> ZohoOAuthConfigurationInput::from_json(const Json& value) {
  ZohoOAuthConfigurationInput out;
  FieldReader reader(value, "ZohoOAuthConfigurationInput");
  reader.required("clientId", out.client_id).required("region", out.region);
  return reader.finish(std::move(out));
}

std::expected<ZohoOAuthClientConfiguration, std::string> built_in_zoho_configuration() {
  // An unset variable and one holding just spaces both end up empty, so both count as not
  // configured.
  const std::string client_id(mail::trim_unicode_space(environment_text("VELMORA_ZOHO_CLIENT_ID").value_or("")));
  if (client_id.empty())
    return std::unexpected(std::string(
        "Velmora-owned Zoho OAuth is not configured in this build. Save a custom Zoho client ID instead."));
  // Aliases are accepted, so " COM.AU " becomes "au". An unsupported region makes the built-in
  // client unavailable even though its id is set.
  auto region = validate_zoho_region(environment_text("VELMORA_ZOHO_REGION").value_or("us"));
  if (!region) return std::unexpected(region.error());
  return ZohoOAuthClientConfiguration{client_id, std::move(*region)};
}

std::expected<ZohoOAuthClientConfiguration, std::string> read_custom_zoho_configuration() {
  auto secret = platform::default_credential_store()->read(kZohoConfigurationService, kZohoConfigurationAccount);
  if (!secret) {
    // A missing item is the ordinary case and gets advice on what to do; other store errors keep
    // their own text so that they can be told apart.
    if (secret.error().is_no_entry())
      return std::unexpected(
          std::string("No custom Zoho OAuth configuration is stored. Save a Zoho client ID first."));
    return std::unexpected("Could not read the custom Zoho OAuth configuration: " + secret.error().text);
  }
  // Malformed JSON and JSON lacking a field share one prefix, as either way the stored item cannot
  // be used.
  auto parsed = commands::parse_json_strict(*secret);
  if (!parsed) return std::unexpected("The stored Zoho OAuth configuration is invalid: " + parsed.error().text);
  auto configuration = ZohoOAuthClientConfiguration::from_json(*parsed);
  if (!configuration) return std::unexpected("The stored Zoho OAuth configuration is invalid: " + configuration.error());
  return configuration;
}

// The source text is stored in each Zoho credential at sign-in, so these two spellings must stay
// stable. An unknown one fails and does not fall back to another client, since a refresh must use
// the client that the token was issued to.
std::expected<ZohoOAuthClientConfiguration, std::string> zoho_configuration_for_source(std::string_view source) {
  if (source == "custom") return read_custom_zoho_configuration();
  if (source == "velmora") return built_in_zoho_configuration();
  return std::unexpected(std::string("Unknown Zoho OAuth configuration source."));
}

// At the minimum length of 25 bytes the shown ends cover 16, leaving 9 bytes in the middle hidden.
std::string zoho_client_id_hint(std::string_view client_id) { return shortened_client_id(client_id, 25, 8, 8); }

std::expected<commands::ZohoOAuthConfigurationResult, std::string> save_custom_zoho_oauth_configuration(
    const ZohoOAuthConfigurationInput& input) {
  const std::string client_id(mail::trim_unicode_space(input.client_id));
  if (client_id.empty()) return std::unexpected(std::string("Zoho OAuth client ID is required."));
  // Checks the region and normalises it in one step: the input "com" is stored as "us". A failure
  // here leaves the previous configuration in place.
  auto endpoints = zoho_region_endpoints(input.region);
  if (!endpoints) return std::unexpected(endpoints.error());
  const ZohoOAuthClientConfiguration configuration{client_id, endpoints->region};
  std::string json;
  // An exception from serialising becomes an error text like the other failures, and as it comes
  // before the write, the stored item is untouched.
  try {
    json = commands::to_compact_text(configuration.to_json());
  } catch (const std::exception& error) {
    return std::unexpected(std::string("Could not prepare the Zoho OAuth configuration: ") + error.what());
  }
  auto written =
      platform::default_credential_store()->write(kZohoConfigurationService, kZohoConfigurationAccount, json);
  if (!written) return std::unexpected("Could not save the Zoho OAuth configuration securely: " + written.error().text);
  return commands::ZohoOAuthConfigurationResult{true,
                                                zoho_client_id_hint(client_id),
                                                endpoints->region,
                                                endpoints->accounts_base_url,
                                                endpoints->mail_api_base_url,
                                                "Zoho OAuth application configuration saved securely."};
}

std::expected<commands::ZohoOAuthConfigurationResult, std::string> delete_custom_zoho_oauth_configuration() {
  auto removed = platform::default_credential_store()->remove(kZohoConfigurationService, kZohoConfigurationAccount);
  // Removing what is not there counts as success, so the call can be repeated.
  if (!removed && !removed.error().is_no_entry())
    return std::unexpected("Could not remove the custom Zoho OAuth configuration: " + removed.error().text);
  const auto us = endpoints_or_us("us");
  // The result carries the us defaults and an empty hint; it does not look at the built-in client.
  return commands::ZohoOAuthConfigurationResult{true,
                                                "",
                                                "us",
                                                us.accounts_base_url,
                                                us.mail_api_base_url,
                                                "Custom Zoho OAuth configuration removed from secure storage."};
}

commands::ZohoOAuthConfiguration get_zoho_oauth_configuration() {
  // Both are read whatever the other gives. A failure of either kind, missing or unreadable, is
  // reported just as not configured.
  const auto built_in = built_in_zoho_configuration();
  const auto custom = read_custom_zoho_configuration();
  commands::ZohoOAuthConfiguration report;
  report.built_in_configured = built_in.has_value();
  report.custom_configured = custom.has_value();
  report.configured = report.built_in_configured || report.custom_configured;
  if (custom) report.custom_client_id_hint = zoho_client_id_hint(custom->client_id);
  // The custom client takes precedence: with a custom one in eu and a built-in one in us, the
  // report shows eu.
  report.region = custom ? custom->region : built_in ? built_in->region : "us";
  // A custom region comes from the store unchecked, so the fallback keeps the report from failing
  // on an unknown one.
  const auto endpoints = endpoints_or_us(report.region);
  report.accounts_base_url = endpoints.accounts_base_url;
  report.mail_api_base_url = endpoints.mail_api_base_url;
  // The case of both has to be tested first, or the single-client branches would hide it.
  if (built_in && custom)
    report.message = "Velmora OAuth and custom Zoho OAuth configuration are both available.";
  else if (built_in)
    report.message = "Velmora-owned Zoho OAuth is available.";
  else if (custom)
    report.message = "Custom Zoho public-client OAuth configuration is available.";
  else
    report.message = "No Zoho OAuth configuration is available yet. Save a Zoho API Console client ID.";
  return report;
}

}  // namespace velmora::signin
