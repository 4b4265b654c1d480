/*
 * Resolves which client id and tenant a Microsoft sign-in uses. The source name picks between
 * environment variables and a JSON entry in the credential store, and both paths end in the same
 * client configuration or an error text. Saving checks the id and tenant before writing the entry
 * that the custom path later reads back, so writer and reader must agree on its keys. The
 * availability report tries both sources afresh on each call, since nothing is kept in memory
 * here.
 */
#include "core/signin/microsoft_client_configuration.h"

#include "core/commands/decode.h"
#include "core/mail/account_key.h"
#include "core/platform/credential_store.h"
#include "core/signin/client_configuration_support.h"

namespace velmora::signin {

namespace {

using commands::FieldReader;
using commands::Json;
using commands::OrderedJson;

// Plain range tests do not depend on the locale and accept a negative char, as the bytes of
// non-ASCII UTF-8 text are where char is signed; such bytes simply fail.
bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// These snake_case keys are the stored format and must match what from_json requires, or saved
// entries can no longer be read.
OrderedJson MicrosoftOAuthClientConfiguration::to_json() const {
  OrderedJson out = OrderedJson::object();
  out["client_id"] = client_id;
  out["tenant"] = tenant;
  return out;
}

std::expected<MicrosoftOAuthClientConfiguration, std::string> MicrosoftOAuthClientConfiguration::from_json(
    const Json& value) {
  MicrosoftOAuthClientConfiguration out;
  FieldReader reader(value, "StoredMicrosoftOAuthConfiguration");
  reader.required("client_id", out.client_id).required("tenant", out.tenant);
  return reader.finish(std::move(out));
}

std::expected<MicrosoftOAuthConfigurationInput, std::string> MicrosoftOAuthConfigurationInput::from_json(
    const Json& value) {
  MicrosoftOAuthConfigurationInput out;
  FieldReader reader(value, "MicrosoftOAuthConfigurationInput");
  // The command argument spells the key clientId while the stored entry spells it client_id, so
  // the two from_json methods are not interchangeable. A missing tenant stays empty here and gets
  // its default when saving.
  reader.required("clientId", out.client_id).optional("tenant", out.tenant);
  return reader.finish(std::move(out));
}

std::expected<std::string, std::string> validate_microsoft_tenant(std::string_view text) {
  const std::string_view tenant = mail::trim_unicode_space(text);
  if (tenant.empty()) return std::string("common");
  // The tenant becomes a path segment of the sign-in addresses, so "/", "?" and spaces inside it
  // must not pass. "contoso.com" is accepted, "contoso/x" is refused.
  for (char c : tenant)
    if (!is_ascii_alnum(c) && c != '-' && c != '.')
      return std::unexpected(
          std::string("Microsoft tenant must be common, organizations, consumers, a tenant domain, or a tenant ID."));
  return std::string(tenant);
}

std::expected<MicrosoftOAuthClientConfiguration, std::string> built_in_microsoft_configuration() {
  // An unset variable and one holding just white space both end up empty and give the same "not
  // configured" error.
  const std::string client_id(
      mail::trim_unicode_space(environment_text("VELMORA_MICROSOFT_CLIENT_ID").value_or("")));
  if (client_id.empty())
    return std::unexpected(std::string(
        "Velmora-owned Microsoft OAuth is not configured in this build. Save a custom Microsoft Entra application "
        "client ID instead."));
  // An unset or blank tenant becomes "common", but a malformed one fails the whole built-in
  // configuration even when the client id is good.
  auto tenant = validate_microsoft_tenant(environment_text("VELMORA_MICROSOFT_TENANT").value_or("common"));
  if (!tenant) return std::unexpected(tenant.error());
  return MicrosoftOAuthClientConfiguration{client_id, std::move(*tenant)};
}

std::expected<MicrosoftOAuthClientConfiguration, std::string> read_custom_microsoft_configuration() {
  auto secret =
      platform::default_credential_store()->read(kMicrosoftConfigurationService, kMicrosoftConfigurationAccount);
  if (!secret) {
    // A missing entry is the normal state before the first save, so it gets its own text; other
    // store failures carry the store's explanation.
    if (secret.error().is_no_entry())
      return std::unexpected(std::string(
          "No custom Microsoft OAuth configuration is stored. Save a Microsoft Entra application client ID first."));
    return std::unexpected("Could not read the custom Microsoft OAuth configuration: " + secret.error().text);
  }
  auto parsed = commands::parse_json_strict(*secret);
  if (!parsed) return std::unexpected("The stored Microsoft OAuth configuration is invalid: " + parsed.error().text);
  auto configuration = MicrosoftOAuthClientConfiguration::from_json(*parsed);
  if (!configuration) return std::unexpected("The stored Microsoft OAuth configuration is invalid: " + configuration.error());
  return configuration;
}

std::expected<MicrosoftOAuthClientConfiguration, std::string> microsoft_configuration_for_source(
    std::string_view source) {
  if (source == "custom") return read_custom_microsoft_configuration();
  if (source == "velmora") return built_in_microsoft_configuration();
  return std::unexpected(std::string("Unknown Microsoft OAuth configuration source."));
}

// A 36-character GUID is shown as its first 8 and last 8 characters with "…" between them.
std::string microsoft_client_id_hint(std::string_view client_id) { return shortened_client_id(client_id, 25, 8, 8); }

std::expected<commands::MicrosoftOAuthConfigurationResult, std::string> save_custom_microsoft_oauth_configuration(
    const MicrosoftOAuthConfigurationInput& input) {
  const std::string client_id(mail::trim_unicode_space(input.client_id));
  if (client_id.empty()) return std::unexpected(std::string("Microsoft application client ID is required."));
  // Hex digits of either case and hyphens pass, so a GUID pasted with surrounding braces is
  // refused.
  for (char c : client_id)
    if (!is_hex_digit(c) && c != '-')
      return std::unexpected(std::string("Microsoft application client ID must be a GUID from Microsoft Entra."));
  // An absent tenant keeps "common"; a blank one reaches the same value through
  // validate_microsoft_tenant.
  std::string tenant = "common";
  if (input.tenant) {
    auto validated = validate_microsoft_tenant(*input.tenant);
    if (!validated) return std::unexpected(validated.error());
    tenant = std::move(*validated);
  }
  const MicrosoftOAuthClientConfiguration configuration{client_id, tenant};
  std::string json;
  // Serialising may throw, while callers expect failures in the returned value, so the exception
  // is turned into an error before anything is written.
  try {
    json = commands::to_compact_text(configuration.to_json());
  } catch (const std::exception& error) {
    return std::unexpected(std::string("Could not prepare the Microsoft OAuth configuration: ") + error.what());
  }
  auto written = platform::default_credential_store()->write(kMicrosoftConfigurationService,
                                                             kMicrosoftConfigurationAccount, json);
  if (!written) return std::unexpected("Could not save the Microsoft OAuth configuration securely: " + written.error().text);
  // The result carries the shortened id and the tenant as validated, which can differ from the
  // input by its trimmed white space.
  return commands::MicrosoftOAuthConfigurationResult{true, microsoft_client_id_hint(client_id), tenant,
                                                     "Microsoft OAuth application configuration saved securely."};
}

std::expected<commands::MicrosoftOAuthConfigurationResult, std::string> delete_custom_microsoft_oauth_configuration() {
  auto removed =
      platform::default_credential_store()->remove(kMicrosoftConfigurationService, kMicrosoftConfigurationAccount);
  // Removing an entry that does not exist counts as success, so the call can be repeated.
  if (!removed && !removed.error().is_no_entry())
    return std::unexpected("Could not remove the custom Microsoft OAuth configuration: " + removed.error().text);
  return commands::MicrosoftOAuthConfigurationResult{
      true, "", "common", "Custom Microsoft OAuth configuration removed from secure storage."};
}

commands::MicrosoftOAuthConfiguration get_microsoft_oauth_configuration() {
  // Errors from either source are reduced to "not available": a stored entry that cannot be read
  // or parsed is reported just like a missing one.
  const auto built_in = built_in_microsoft_configuration();
  const auto custom = read_custom_microsoft_configuration();
  commands::MicrosoftOAuthConfiguration report;
  report.built_in_configured = built_in.has_value();
  report.custom_configured = custom.has_value();
  report.configured = report.built_in_configured || report.custom_configured;
  if (custom) report.custom_client_id_hint = microsoft_client_id_hint(custom->client_id);
  // The custom tenant wins when both sources work. With "contoso.com" saved and "common" built in,
  // the report shows "contoso.com".
  report.tenant = custom ? custom->tenant : built_in ? built_in->tenant : "common";
  if (built_in && custom)
    report.message = "Velmora OAuth and custom Microsoft OAuth configuration are both available.";
  else if (built_in)
    report.message = "Velmora-owned Microsoft OAuth is available.";
  else if (custom)
    report.message = "Custom Microsoft public-client OAuth configuration is available.";
  else
    report.message =
        "No Microsoft OAuth configuration is available yet. Save a Microsoft Entra application client ID.";
  return report;
}

}  // namespace velmora::signin
