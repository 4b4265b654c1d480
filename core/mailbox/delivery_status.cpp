/*
 * Finds the recipient that a delivery-status report says failed. The body is first cut into groups
 * of name and value fields, then each group naming a recipient becomes one record, and
 * reported_failure walks the records of all bodies in order until one counts as failed. Field
 * names and actions are compared trimmed and lower-cased.
 */
#include "core/mailbox/delivery_status.h"

#include "core/mailbox/mail_pattern.h"
#include "core/mailbox/unicode_text.h"

namespace velmora::mailbox {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// `wanted` must already be lower case, as only `name` is folded.
bool name_is(std::string_view name, std::string_view wanted) {
  return lower_case(trim_white_space(name)) == wanted;
}

// "rfc822; <Some.One@Example.org> (comment)" gives "some.one@example.org": the first address after
// the type's semicolon (the whole value when there is no semicolon).
std::optional<std::string> recipient_address(std::string_view value) {
  const std::size_t semicolon = value.find(';');
  if (semicolon != std::string_view::npos) value.remove_prefix(semicolon + 1);
  const MailPattern* pattern = email_address_pattern();
  if (!pattern) return std::nullopt;
  const auto match = pattern->find(value);
  if (!match) return std::nullopt;
  return lower_case(match->whole);
}

struct Field {
  std::string name;
  std::string value;
};

// The groups of fields, with folded values joined by single spaces.
std::vector<std::vector<Field>> field_groups(std::string_view body) {
  // Starting with one empty group keeps groups.back() valid from the first line on.
  std::vector<std::vector<Field>> groups(1);
  for (std::string_view line : split_lines(body)) {
    if (trim_white_space(line).empty()) {
      // A run of blank lines opens only one new group, so leading or doubled blank lines add no
      // empty ones.
      if (!groups.back().empty()) groups.emplace_back();
      continue;
    }
    if (is_blank(line.front())) {
      // An indented line with no field before it in its group has nothing to continue and is
      // dropped.
      if (!groups.back().empty()) groups.back().back().value.append(" ").append(trim_white_space(line));
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;  // not a field: skipped
    groups.back().push_back({std::string(line.substr(0, colon)), std::string(trim_white_space(line.substr(colon + 1)))});
  }
  return groups;
}

}  // namespace

std::vector<ReportedRecipient> parse_delivery_status(std::string_view body) {
  std::vector<ReportedRecipient> out;
  for (const auto& group : field_groups(body)) {
    ReportedRecipient recipient;
    bool names_recipient = false;
    for (const Field& field : group) {
      if (name_is(field.name, "final-recipient")) {
        names_recipient = true;
        // The first field that yields an address wins; a repeated one counts only if the earlier
        // ones held none.
        if (!recipient.final_recipient) recipient.final_recipient = recipient_address(field.value);
      } else if (name_is(field.name, "original-recipient")) {
        names_recipient = true;
        if (!recipient.original_recipient) recipient.original_recipient = recipient_address(field.value);
      } else if (name_is(field.name, "action")) {
        recipient.action = lower_case(trim_white_space(field.value));
      }
    }
    // Kept even when no address could be read; reported_failure passes over such a record without
    // setting names_recipients.
    if (names_recipient) out.push_back(std::move(recipient));
  }
  return out;
}

ReportedFailure reported_failure(const std::vector<std::string>& report_bodies) {
  ReportedFailure out;
  for (const std::string& body : report_bodies) {
    for (ReportedRecipient& recipient : parse_delivery_status(body)) {
      std::optional<std::string> address =
          recipient.final_recipient ? recipient.final_recipient : recipient.original_recipient;
      if (!address) continue;
      out.names_recipients = true;
      // A delayed recipient is still being tried: its mail may yet arrive, so it failed no more
      // than a delivered one.
      if (recipient.action.empty() || recipient.action.starts_with("failed")) {
        out.recipient = std::move(address);
        return out;
      }
    }
  }
  return out;
}

}  // namespace velmora::mailbox
