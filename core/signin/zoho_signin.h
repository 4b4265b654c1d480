#pragma once
// The Zoho sign-in: authorization-code flow with PKCE as a public client on the fixed loopback
// port 53682; the redirect names the account's data centre, whose servers are stored with the
// credential. Also the Zoho Mail account lookup shared with the connection check.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/json.h"
#include "core/commands/result_records.h"
#include "core/mail/provider_http_client.h"
#include "core/signin/signin_support.h"

namespace velmora::signin {

inline constexpr std::uint16_t kZohoCallbackPort = 53682;

// Every key optional; Zoho reports many failures with status 200 and an `error`.
struct ZohoTokenResponse {
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::string> scope;
  std::optional<std::string> api_domain;
  std::optional<std::string> error;
  static std::expected<ZohoTokenResponse, std::string> from_json(const commands::Json& value);
};

struct ZohoMailAccount {
  std::string account_id;
  std::optional<std::string> primary_email_address;
  std::optional<std::string> mailbox_address;
  std::optional<std::string> incoming_user_name;
  std::optional<std::string> display_name;
  std::optional<std::string> account_display_name;
  std::optional<bool> enabled;
  std::optional<std::string> type;
  static std::expected<ZohoMailAccount, std::string> from_json(const commands::Json& value);
};

// The two scopes joined by a comma.
std::string zoho_requested_scopes();

// GET {mail API}/api/accounts; the first enabled ZOHO_ACCOUNT entry, else the first entry.
std::expected<ZohoMailAccount, std::string> fetch_zoho_account(mail::HttpClient& client, std::string_view access_token,
                                                               std::string_view mail_api_base_url);
// primaryEmailAddress, else mailboxAddress, else incomingUserName (a present empty value is taken),
// trimmed and lower-cased; empty when all are absent.
std::string zoho_account_email(const ZohoMailAccount& account);
// displayName when present, else accountDisplayName; "Zoho Sender" when the chosen one is blank.
std::string zoho_account_name(const ZohoMailAccount& account);

// Pieces split at every comma and space; blank pieces dropped, the others kept unchanged.
std::vector<std::string> split_zoho_scopes(std::string_view text);

std::expected<commands::ZohoOAuthConnectionResult, std::string> run_zoho_oauth_connection(
    const std::optional<std::string>& expected_account_key, const std::string& configuration_source,
    const SignInOptions& options = {});

}  // namespace velmora::signin
