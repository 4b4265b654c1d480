#pragma once
// The IMAP settings of one sender, as the interface layer sends them in command arguments, with
// their validation and the time limit they give.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/commands/decode.h"

namespace velmora::mailbox {

enum class ImapSecurity { implicit_tls };

struct ImapConfiguration {
  std::string host;
  std::uint16_t port = 0;
  std::string username;
  ImapSecurity security = ImapSecurity::implicit_tls;
  std::optional<std::uint64_t> timeout_seconds;

  static std::expected<ImapConfiguration, std::string> from_json(const velmora::commands::Json& value);
};

// The first rule broken, as its error text, or nothing.
std::optional<std::string> validate_imap_configuration(const ImapConfiguration& configuration);

// The limit for the connection attempt and for every read and write: 30 s when absent, otherwise
// the value held within 5 to 120 s.
std::chrono::seconds imap_timeout(const ImapConfiguration& configuration);

// The time a whole session may take, from the connection attempt to LOGOUT: four times the
// per-operation limit (2 minutes for the usual 30 s). A server that answers just often enough to
// beat the per-operation limit (a byte every few seconds) cannot hold a scan any longer.
std::chrono::seconds imap_session_deadline(const ImapConfiguration& configuration);

// The configuration's username, trimmed and lower-cased: the mailbox's own address.
std::string own_address(const ImapConfiguration& configuration);

}  // namespace velmora::mailbox

namespace velmora::commands {

template <>
struct Decoder<velmora::mailbox::ImapSecurity> {
  static std::expected<velmora::mailbox::ImapSecurity, std::string> decode(const Json& value) {
    return decode_variant<velmora::mailbox::ImapSecurity>(value,
                                                          {{"implicitTls", velmora::mailbox::ImapSecurity::implicit_tls}});
  }
};

}  // namespace velmora::commands
