#pragma once
// The connection checks of connected OAuth senders: refresh the token (always, never from the
// access-token cache), read the provider's profile and compare its address with the credential.

#include <expected>
#include <string>
#include <string_view>

#include "core/commands/result_records.h"

namespace velmora::signin {

std::expected<commands::GmailProfileResult, std::string> verify_google_oauth_connection(std::string_view account_key);
std::expected<commands::MicrosoftProfileResult, std::string> verify_microsoft_oauth_connection(
    std::string_view account_key);
std::expected<commands::ZohoProfileResult, std::string> verify_zoho_oauth_connection(std::string_view account_key);

}  // namespace velmora::signin
