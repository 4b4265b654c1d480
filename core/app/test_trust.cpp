/*
 * Turns environment variables into test-only settings for the rest of the program. With
 * VELMORA_TEST_HOOKS defined, the functions read and filter those variables on each call; without
 * it they compile to fixed empty or false answers, so callers need no conditional code. The
 * loopback prefix test is compiled in both kinds of build, and the release origin function relies
 * on it to decide what it accepts.
 */
#include "core/app/test_trust.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace velmora::app {

std::optional<std::string> extra_ca_file() {
#ifdef VELMORA_TEST_HOOKS
  // An empty variable counts as unset, so a returned path is never an empty string.
  if (const char* path = std::getenv("VELMORA_TEST_CA_FILE"); path && *path) return std::string(path);
#endif
  return std::nullopt;
}

std::vector<std::string> connect_to_mappings() {
  std::vector<std::string> mappings;
#ifdef VELMORA_TEST_HOOKS
  const char* value = std::getenv("VELMORA_TEST_CONNECT_TO");
  if (!value) return mappings;
  std::string_view rest(value);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    // On the last entry comma is npos, and substr then takes all that remains. "a:1:b:2, ,c:3:d:4"
    // gives two mappings, because the blank middle entry is trimmed to nothing and dropped.
    std::string_view entry = rest.substr(0, comma);
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    if (!entry.empty()) mappings.emplace_back(entry);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
#endif
  return mappings;
}

bool smtp_login_left_out(std::string_view host, std::uint16_t port) {
#ifdef VELMORA_TEST_HOOKS
  const char* value = std::getenv("VELMORA_TEST_SMTP_WITHOUT_LOGIN");
  if (!value || port == 0) return false;
  if (host != "127.0.0.1" && host != "localhost" && host != "::1") return false;
  const std::string_view named(value);
  // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:2525"
  // splits into "[::1]" and "2525".
  const auto colon = named.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view named_host = named.substr(0, colon);
  // The variable may hold ::1 in brackets while host comes without them. The port is compared as
  // text, so "02525" does not match 2525.
  return (named_host == host || (named_host == "[::1]" && host == "::1")) &&
         named.substr(colon + 1) == std::to_string(port);
#else
  (void)host;
  (void)port;
  return false;
#endif
}

bool is_loopback_http_origin(std::string_view origin) {
  for (std::string_view prefix : {"http://127.0.0.1:", "http://localhost:", "http://[::1]:"})
    if (origin.starts_with(prefix)) return true;
  return false;
}

std::optional<std::string> test_release_origin() {
#ifdef VELMORA_TEST_HOOKS
  const char* value = std::getenv("VELMORA_TEST_RELEASE_ORIGIN");
  if (!value) return std::nullopt;
  const std::string origin(value);
  // Plain HTTP or HTTPS (with the test CA) on loopback.
  if (is_loopback_http_origin(origin) ||
      (origin.starts_with("https://") && is_loopback_http_origin("http://" + origin.substr(8))))
    return origin;
#endif
  return std::nullopt;
}

}  // namespace velmora::app
