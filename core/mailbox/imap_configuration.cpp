/*
 * Decodes a sender's IMAP settings from JSON, checks them, and derives the time limits and the
 * mailbox's own address. from_json() does not apply the rules of validate_imap_configuration(), so
 * a caller has to run that check as a step of its own.
 */
#include "core/mailbox/imap_configuration.h"

#include <algorithm>

#include "core/mailbox/unicode_text.h"

namespace velmora::mailbox {

std::expected<ImapConfiguration, std::string> ImapConfiguration::from_json(const velmora::commands::Json& value) {
  ImapConfiguration configuration;
  velmora::commands::FieldReader reader(value, "ImapConfiguration");
  reader.required("host", configuration.host)
      .required("port", configuration.port)
      .required("username", configuration.username)
      .required("security", configuration.security)
      .optional("timeoutSeconds", configuration.timeout_seconds);
  return reader.finish(std::move(configuration));
}

std::optional<std::string> validate_imap_configuration(const ImapConfiguration& configuration) {
  // Tests a trimmed copy; the stored host keeps its surrounding white space.
  if (trim_white_space(configuration.host).empty()) return "IMAP host is required.";
  if (configuration.port == 0) return "IMAP port must be greater than zero.";
  if (trim_white_space(configuration.username).empty()) return "IMAP username is required.";
  return std::nullopt;
}

std::chrono::seconds imap_timeout(const ImapConfiguration& configuration) {
  if (!configuration.timeout_seconds) return std::chrono::seconds(30);
  // 0 becomes 5 and 300 becomes 120. The type is spelled out because the value is 64-bit and the
  // bounds are int.
  return std::chrono::seconds(std::clamp<std::uint64_t>(*configuration.timeout_seconds, 5, 120));
}

std::chrono::seconds imap_session_deadline(const ImapConfiguration& configuration) {
  // Lies between 20 s (4 * 5) and 480 s (4 * 120).
  return 4 * imap_timeout(configuration);
}

std::string own_address(const ImapConfiguration& configuration) {
  return lower_case(trim_white_space(configuration.username));
}

}  // namespace velmora::mailbox
