#pragma once
// One shared SMTP transport per sender account for the sends with a stored password, so that
// consecutive messages reuse open connections. An entry is rebuilt when the server settings change
// (host, port, user name, security) and dropped when a send fails or the password is saved or
// deleted.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/mail/mail_inputs.h"
#include "core/mail/smtp_transport.h"

namespace velmora::mail {

// "host|port|username|mode": host and user name trimmed and ASCII-lower-cased.
std::string smtp_transport_fingerprint(const SmtpConfiguration& configuration);

// The account's cached transport when its fingerprint matches; otherwise reads the stored password
// (which replaces the configuration's), builds a transport and caches it.
std::expected<std::shared_ptr<SmtpTransport>, std::string> get_or_create_cached_smtp_transport(
    std::string_view account_key, const SmtpConfiguration& configuration);

void invalidate_cached_smtp_transport(std::string_view account_key);

}  // namespace velmora::mail
