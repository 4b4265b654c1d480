#include "core/app/test_trust.h"

#include <cstdlib>
#include <string_view>

namespace velmora::app {

std::optional<std::string> extra_ca_file() {
#ifdef VELMORA_TEST_HOOKS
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
