#pragma once
// Delivery-status reports read as their fields (RFC 3464): a group of per-message fields, then one
// group per recipient, groups separated by blank lines, fields folded onto indented lines. A
// recipient field holds an address type and the address: "rfc822; <someone@example.org>".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::mailbox {

struct ReportedRecipient {
  std::optional<std::string> final_recipient;     // the address, lower-cased
  std::optional<std::string> original_recipient;  // the address, lower-cased
  std::string action;                             // "failed", "delayed", "delivered", …; lower-cased
};

// Every recipient group of one report body (groups without a recipient field are left out).
std::vector<ReportedRecipient> parse_delivery_status(std::string_view body);

struct ReportedFailure {
  bool names_recipients = false;         // some recipient group holds an address
  std::optional<std::string> recipient;  // the one that failed, lower-cased
};

// The recipient the reports say failed: the first recipient whose action is "failed" (or that
// names no action); its Final-Recipient address, else its Original-Recipient. No recipient while
// `names_recipients` means no recipient failed: every one was delivered, relayed, expanded or is
// still being tried ("delayed"), a report of success or a delay notice.
ReportedFailure reported_failure(const std::vector<std::string>& report_bodies);

}  // namespace velmora::mailbox
