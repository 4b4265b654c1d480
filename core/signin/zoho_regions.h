#pragma once
// Zoho's data centres: the region codes with their aliases, and each region's accounts server
// (OAuth) and Mail API server.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::signin {

struct ZohoRegionEndpoints {
  std::string region;
  std::string accounts_base_url;  // https origin, no trailing slash
  std::string mail_api_base_url;
};

// Trims and lower-cases the text and maps it to "us", "eu", "in", "au", "jp" or "ca" ("com" is us,
// "com.au" au, "zohocloud.ca" ca). Error: "Choose a supported Zoho data centre: us, eu, in, au,
// jp, or ca."
std::expected<std::string, std::string> validate_zoho_region(std::string_view text);

// The servers of the region the text names (validated as above).
std::expected<ZohoRegionEndpoints, std::string> zoho_region_endpoints(std::string_view text);

// The region whose accounts base URL is exactly `url`, if any.
std::optional<ZohoRegionEndpoints> zoho_region_by_accounts_base_url(std::string_view url);

}  // namespace velmora::signin
