/*
 * Turns a password's binding into the flat string attributes of a store item and back, and decides
 * from it whether the password may go to a given server. binding_attributes writes the keys that
 * binding_of reads, through the same prefixes, so the two must change together. check_binding
 * compares host, port and user name exactly, so both sides have to be normalised by
 * CredentialEndpoint::of first.
 */
#include "core/mail/smtp_credential_binding.h"

#include <charconv>

#include "core/mail/account_key.h"

namespace velmora::mail {

namespace {

constexpr std::string_view kEnteredForEndpoints = "entered";
// Stored with the items: if this text changed, items already marked with it would be read as
// strictly bound.
constexpr std::string_view kFirstUse = "first-use";

std::string prefix(CredentialUse use) { return use == CredentialUse::smtp ? "smtp-" : "imap-"; }

void put_endpoint(platform::CredentialAttributes& attributes, CredentialUse use,
                  const std::optional<CredentialEndpoint>& endpoint) {
  // An absent endpoint writes no keys, which endpoint_in reads back as absent.
  if (!endpoint) return;
  attributes[prefix(use) + "host"] = endpoint->host;
  attributes[prefix(use) + "port"] = std::to_string(endpoint->port);
  attributes[prefix(use) + "user"] = endpoint->username;
}

std::optional<CredentialEndpoint> endpoint_in(const platform::CredentialAttributes& attributes, CredentialUse use) {
  auto host = attributes.find(prefix(use) + "host");
  auto port = attributes.find(prefix(use) + "port");
  auto user = attributes.find(prefix(use) + "user");
  // A partly stored endpoint counts as absent, so the item's kind then decides in check_binding.
  if (host == attributes.end() || port == attributes.end() || user == attributes.end()) return std::nullopt;
  CredentialEndpoint endpoint{host->second, 0, user->second};
  const auto& text = port->second;
  // "25x" gives 25 but stops before the end of the text, and "70000" does not fit 16 bits; both
  // become port 0.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), endpoint.port);
  // An unreadable port binds the item to no server at all rather than to none in particular.
  if (error != std::errc() || end != text.data() + text.size()) endpoint.port = 0;
  return endpoint;
}

}  // namespace

CredentialEndpoint CredentialEndpoint::of(std::string_view host, std::uint16_t port, std::string_view username) {
  return {ascii_lower(trim_unicode_space(host)), port, ascii_lower(trim_unicode_space(username))};
}

platform::CredentialAttributes binding_attributes(const CredentialBinding& binding) {
  platform::CredentialAttributes attributes;
  attributes["binding"] = std::string(binding.entered_for_endpoints ? kEnteredForEndpoints : kFirstUse);
  put_endpoint(attributes, CredentialUse::smtp, binding.smtp);
  put_endpoint(attributes, CredentialUse::imap, binding.imap);
  return attributes;
}

CredentialBinding binding_of(const platform::CredentialAttributes& attributes) {
  CredentialBinding binding;
  // A missing key means a first-use item.
  auto kind = attributes.find("binding");
  // Any value but first-use is held strictly, so an unknown one never widens what is allowed.
  binding.entered_for_endpoints = kind != attributes.end() && kind->second != kFirstUse;
  binding.smtp = endpoint_in(attributes, CredentialUse::smtp);
  binding.imap = endpoint_in(attributes, CredentialUse::imap);
  return binding;
}

BindingCheck check_binding(const CredentialBinding& binding, CredentialUse use, const CredentialEndpoint& endpoint) {
  const auto& bound = binding.endpoint(use);
  // Two endpoints with port 0 compare equal, so the separate port test is what refuses an item
  // whose stored port was unreadable.
  if (bound) return *bound == endpoint && endpoint.port != 0 ? BindingCheck::allowed : BindingCheck::refused;
  return binding.entered_for_endpoints ? BindingCheck::refused : BindingCheck::bind_first_use;
}

std::string unbound_endpoint_error(CredentialUse use, const CredentialEndpoint& endpoint) {
  const char* protocol = use == CredentialUse::smtp ? "SMTP" : "IMAP";
  return std::string("The saved password of this sender account was not entered for the ") + protocol + " server " +
         endpoint.host + ":" + std::to_string(endpoint.port) + " with the user name \"" + endpoint.username +
         "\". Enter the password again to use it there.";
}

}  // namespace velmora::mail
