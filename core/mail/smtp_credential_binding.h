#pragma once
// What a stored sender password may be sent to. A password typed in the account form is stored
// with the SMTP (and IMAP) server and user name it was entered for, as attributes of its store
// item; the core compares them before every use of the stored password, so a caller cannot have
// it sent to another host, port or user by naming one. Another server needs the password again.
//
// Items stored before passwords were bound carry no endpoints: each protocol's first use binds
// that item to the endpoint it is used with ("first-use"), and from then on it is held to it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/credential_store.h"

namespace velmora::mail {

enum class CredentialUse { smtp, imap };

// Host and user name trimmed and lower-cased (as the transport cache compares settings).
struct CredentialEndpoint {
  std::string host;
  std::uint16_t port = 0;
  std::string username;

  static CredentialEndpoint of(std::string_view host, std::uint16_t port, std::string_view username);
  bool operator==(const CredentialEndpoint&) const = default;
};

struct CredentialBinding {
  // True for a password stored with the endpoints it was entered for: an endpoint it lacks is
  // refused. False for an older item, whose endpoints are bound on first use.
  bool entered_for_endpoints = false;
  std::optional<CredentialEndpoint> smtp;
  std::optional<CredentialEndpoint> imap;

  const std::optional<CredentialEndpoint>& endpoint(CredentialUse use) const { return use == CredentialUse::smtp ? smtp : imap; }
  std::optional<CredentialEndpoint>& endpoint(CredentialUse use) { return use == CredentialUse::smtp ? smtp : imap; }
  bool operator==(const CredentialBinding&) const = default;
};

platform::CredentialAttributes binding_attributes(const CredentialBinding& binding);
CredentialBinding binding_of(const platform::CredentialAttributes& attributes);

enum class BindingCheck { allowed, bind_first_use, refused };
BindingCheck check_binding(const CredentialBinding& binding, CredentialUse use, const CredentialEndpoint& endpoint);

// The error of a refused use: the password must be entered again for that server.
std::string unbound_endpoint_error(CredentialUse use, const CredentialEndpoint& endpoint);

}  // namespace velmora::mail
