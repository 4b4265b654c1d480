#pragma once
// Test support: the loopback SMTP server of tests/peers/smtpd.py, started through
// tests/peers/smtp-peer.sh the first time a test asks for it and stopped when the test program
// ends. Starting it also makes the test CA trusted (VELMORA_TEST_CA_FILE).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::mail::testing {

inline constexpr const char* kPeerUser = "sender@velmora.test";
inline constexpr const char* kPeerPassword = "correct horse battery";

struct CapturedMessage {
  std::filesystem::path eml;  // the message as the server received it
  std::string listener;
  std::string mail_from;
  std::vector<std::string> rcpt_tos;
};

class SmtpPeer {
 public:
  // The running server; fails the calling test (and returns null) when it cannot start.
  static const SmtpPeer* get();

  std::uint16_t port(std::string_view listener) const;  // "starttls", "implicit", "wrong_name", ...

  // Events recorded by the server so far.
  std::size_t connections(std::string_view listener) const;
  std::size_t logins(std::string_view listener) const;  // attempts, successful or not

  // Every captured message whose envelope names `recipient`.
  std::vector<CapturedMessage> messages_to(std::string_view recipient) const;

  std::string state_dir;
  std::string ca_file;

 private:
  std::size_t count_events(std::string_view kind, std::string_view listener) const;
  std::vector<std::pair<std::string, std::uint16_t>> ports_;
  friend class SmtpPeerEnvironment;
};

// A recipient address no other test uses: "<prefix>-<counter>-<pid>@example.test".
std::string unique_address(std::string_view prefix);

}  // namespace velmora::mail::testing
