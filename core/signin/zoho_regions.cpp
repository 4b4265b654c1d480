/*
 * Turns what a user, the environment or a redirect calls a region into a canonical code and its
 * pair of servers. Text goes through the alias table first and the code found there selects a row
 * of the server table. The reverse lookup skips normalising and matches an accounts URL exactly.
 */
#include "core/signin/zoho_regions.h"

#include <array>

#include "core/mail/provider_text.h"

namespace velmora::signin {

namespace {

struct RegionRow {
  std::string_view region;
  std::string_view accounts_base_url;
  std::string_view mail_api_base_url;
};

// Sign-in appends paths that start with a slash, so these must not end in one.
constexpr std::array<RegionRow, 6> kRegions{{
    {"us", "https://accounts.zoho.com", "https://mail.zoho.com"},
    {"eu", "https://accounts.zoho.eu", "https://mail.zoho.eu"},
    {"in", "https://accounts.zoho.in", "https://mail.zoho.in"},
    {"au", "https://accounts.zoho.com.au", "https://mail.zoho.com.au"},
    {"jp", "https://accounts.zoho.jp", "https://mail.zoho.jp"},
    {"ca", "https://accounts.zohocloud.ca", "https://mail.zohocloud.ca"},
}};

struct Alias {
  std::string_view text;
  std::string_view region;
};

// Entries are compared after lower-casing, so they must be lower case themselves. Each target
// needs a row in kRegions.
constexpr std::array<Alias, 9> kAliases{{
    {"us", "us"},
    {"com", "us"},
    {"eu", "eu"},
    {"in", "in"},
    {"au", "au"},
    {"com.au", "au"},
    {"jp", "jp"},
    {"ca", "ca"},
    {"zohocloud.ca", "ca"},
}};

ZohoRegionEndpoints endpoints_of(const RegionRow& row) {
  return {std::string(row.region), std::string(row.accounts_base_url), std::string(row.mail_api_base_url)};
}

}  // namespace

std::expected<std::string, std::string> validate_zoho_region(std::string_view text) {
  const std::string normalized = mail::unicode_trim_lower(text);
  for (const auto& alias : kAliases)
    if (alias.text == normalized) return std::string(alias.region);
  return std::unexpected(std::string("Choose a supported Zoho data centre: us, eu, in, au, jp, or ca."));
}

std::expected<ZohoRegionEndpoints, std::string> zoho_region_endpoints(std::string_view text) {
  auto region = validate_zoho_region(text);
  if (!region) return std::unexpected(region.error());
  for (const auto& row : kRegions)
    if (row.region == *region) return endpoints_of(row);
  // Reached only if an alias points to a region without a row.
  return std::unexpected(std::string("Choose a supported Zoho data centre: us, eu, in, au, jp, or ca."));
}

std::optional<ZohoRegionEndpoints> zoho_region_by_accounts_base_url(std::string_view url) {
  for (const auto& row : kRegions)
    if (row.accounts_base_url == url) return endpoints_of(row);
  return std::nullopt;
}

}  // namespace velmora::signin
