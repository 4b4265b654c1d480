#pragma once
// Extra trust for the loopback peers of the tests. Only a test build (VELMORA_TEST_HOOKS) reads
// it; release builds always answer "none". Certificate and host-name verification stay on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::app {

// A CA file trusted in addition to the system store: $VELMORA_TEST_CA_FILE in test builds.
std::optional<std::string> extra_ca_file();

// Host-to-loopback mappings in curl's CONNECT_TO form "HOST:PORT:CONNECT-HOST:CONNECT-PORT", read
// from the comma-separated $VELMORA_TEST_CONNECT_TO in test builds; empty otherwise. The request
// keeps its host name, so the peer's certificate is still checked against that name.
std::vector<std::string> connect_to_mappings();

// Whether a send with a login to this SMTP server leaves the login out: true only in test builds,
// for the loopback server named by $VELMORA_TEST_SMTP_WITHOUT_LOGIN ("127.0.0.1:PORT"). The
// benchmarks' reference server (Postfix's smtp-sink) cannot log anyone in; the stored password is
// still read and checked against the server before this is asked. False in other builds.
bool smtp_login_left_out(std::string_view host, std::uint16_t port);

// Whether origin is a plain-HTTP loopback origin ("http://127.0.0.1:", "http://localhost:" or
// "http://[::1]:" and a port), the only kind a test build lets stand in for a service.
bool is_loopback_http_origin(std::string_view origin);

// The origin a test build's release requests may go to instead of the release service:
// $VELMORA_TEST_RELEASE_ORIGIN when it is a loopback origin over HTTP or HTTPS; nothing otherwise
// and in other builds.
std::optional<std::string> test_release_origin();

}  // namespace velmora::app
