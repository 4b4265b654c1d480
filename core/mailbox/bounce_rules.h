#pragma once
// How a message is recognised as a bounce, which recipient failed, and how the failure is
// classified.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::mailbox {

// True when From, Subject or the text name a delivery failure ("mailer-daemon", "returned mail",
// "postmaster", …), compared in lower case, or the Subject begins with "Undeliverable" (as mail
// gateways title their failure reports).
bool is_probable_bounce(std::string_view from, std::string_view subject, std::string_view text);

// The recipient the text names as failed: the first of the delivery-report and phrase patterns
// that matches ("Final-Recipient: rfc822; …", "could not be delivered to: <…>", …). Lower-cased.
std::optional<std::string> named_failed_recipient(std::string_view text);

// The recipient that failed: the first of the delivery-report and phrase patterns that matches,
// else the first address of the text that is not the mailbox's own, a mailer daemon, a postmaster
// or at one of Google's mail domains. Lower-cased.
std::optional<std::string> extract_failed_recipient(std::string_view text, std::string_view username);

struct BounceClassification {
  std::string bounce_type;  // "hard" or "soft"
  std::string category;
  bool operator==(const BounceClassification&) const = default;
};
BounceClassification classify_bounce(std::string_view text);

// The text's non-empty lines, trimmed and joined with single spaces; cut to 500 code points
// followed by "…" when longer.
std::string create_diagnostic(std::string_view text);

}  // namespace velmora::mailbox
