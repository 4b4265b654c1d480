#pragma once
// The address check of message composition and the mailboxes (optional display name plus address)
// of a message's From, To and Reply-To.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::mail {

struct EmailAddress {
  std::string local;   // dot-atom or quoted string, as written
  std::string domain;  // ASCII: host name (international names in their ASCII form) or [literal]
  std::string text() const { return local + "@" + domain; }
};

// Checks a bare address (no display name, no angle brackets). The error is one of the reason
// texts "Missing domain or user", "Unbalanced angle bracket", "Invalid email user",
// "Invalid email domain", "Invalid input". The text is not trimmed here.
std::expected<EmailAddress, std::string> parse_email_address(std::string_view text);

struct Mailbox {
  std::optional<std::string> name;  // trimmed, never empty; line breaks folded into spaces
  EmailAddress address;
};

// The address is trimmed and checked: failure gives "Invalid {role} email address: {reason}".
// A display name that is absent or blank after trimming gives none.
std::expected<Mailbox, std::string> create_mailbox(const std::optional<std::string>& name, std::string_view address,
                                                   std::string_view role);

// Header text with every run of CR and LF characters replaced by one space and other control
// characters (tab excepted) by a space, so that it can never start a header of its own.
std::string fold_line_breaks(std::string_view text);

}  // namespace velmora::mail
