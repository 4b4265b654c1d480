#pragma once
// The static configuration the shell opens the application with: identity, the one window, the
// interface layer's location and the update endpoint. Created once at start-up, never changed.

#include <string>
#include <vector>

namespace velmora::app {

struct WindowConfig {
  std::string label;
  std::string page;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool fullscreen = false;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // "{{target}}", "{{arch}}", "{{current_version}}" filled by the updater
  std::string pubkey;                  // Base64 of a minisign public-key file
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string authors;
  WindowConfig window;
  std::string dev_url;                       // the development server of the interface layer
  std::vector<std::string> opener_schemes;   // URL schemes the page may open with the system
  UpdaterConfig updater;
};

// Builds the context from the fixed values. Throws only on an unrecoverable internal fault.
AppContext create_app_context();

// Fills an update endpoint template.
std::string update_endpoint_url(const std::string& endpoint, const std::string& target, const std::string& arch,
                                const std::string& current_version);

}  // namespace velmora::app
