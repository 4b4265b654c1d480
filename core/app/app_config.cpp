/*
 * Builds the start-up configuration from constants and expands update endpoint templates. The
 * endpoint kept in the context still holds its placeholders; update_endpoint_url fills them in on
 * a copy, so the one stored template serves different targets, architectures and versions.
 */
#include "core/app/app_config.h"

namespace velmora::app {

namespace {

// The search resumes behind the inserted text, so a value that contains its own placeholder is not
// expanded again. `from` must not be empty: an empty string is found at any position and the loop
// would not end.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
}

// The update server's origin; the path, with its fixed "stable" channel, is part of the protocol.
constexpr const char* kUpdateOrigin = "https://updates.velmora.app";

// Public half of the key that signs update packages (a minisign public-key file, Base64-encoded).
constexpr const char* kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOTZBN0JFMTNBNTU4NTRBOQpSV1NwVkZpbEU3Nm5sdjJuekpvR1cvd2M5TE1SMUw5VEtsL3NUaURKdlkwNlpEYk1HQ010a1BTVAo=";

}  // namespace

AppContext create_app_context() {
  AppContext context;
  context.product_name = "Velmora";
  context.version = "0.1.4";
  context.identifier = "com.velmora.desktop";
  context.description = "Velmora desktop email outreach and campaign operations platform";
  context.authors = "Velmora";
  // Positional, in WindowConfig's member order: label, page, title, size 1280 x 800, minimum size
  // 1000 x 680, fullscreen.
  context.window = WindowConfig{"main", "index.html", "Velmora", 1280, 800, 1000, 680, false};
  context.dev_url = "http://127.0.0.1:1420/";
  context.opener_schemes = {"mailto", "tel", "http", "https"};
  context.updater.endpoints = {std::string(kUpdateOrigin) +
                               "/api/updater/stable/{{target}}/{{arch}}/{{current_version}}"};
  context.updater.pubkey = kUpdatePublicKey;
  return context;
}

std::string update_endpoint_url(const std::string& endpoint, const std::string& target, const std::string& arch,
                                const std::string& current_version) {
  std::string url = endpoint;
  replace_all(url, "{{target}}", target);
  replace_all(url, "{{arch}}", arch);
  replace_all(url, "{{current_version}}", current_version);
  return url;
}

}  // namespace velmora::app
