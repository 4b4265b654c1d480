#pragma once
// The checked settings of one SMTP server and login, as a transport uses them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/mail/mail_inputs.h"

namespace velmora::mail {

struct SmtpLogin {
  std::string username;  // trimmed, not empty
  std::string password;  // unchanged; never logged
};

struct SmtpEndpoint {
  std::string host;  // trimmed
  std::uint16_t port = 0;
  SmtpSecurity security = SmtpSecurity::start_tls;
  std::chrono::seconds timeout{30};  // for each network operation
  std::optional<SmtpLogin> login;
};

}  // namespace velmora::mail
