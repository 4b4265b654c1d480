#pragma once
// The application's updater: asks the update endpoint for a newer version, and downloads,
// verifies and installs the update it found. The package is verified against the configured
// minisign public key before anything is installed; nothing downloaded is ever run by the updater
// (the relaunch after a successful installation starts the verified executable).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app/app_config.h"
#include "core/app/updater_check.h"
#include "core/app/updater_minisign.h"

namespace velmora::app {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // templates with {{target}}, {{arch}}, {{current_version}}
  std::string public_key;              // the minisign public-key file written as Base64
  std::string current_version;
  std::string target = "linux";
  std::string arch;
  std::filesystem::path executable;                           // the installed file an update replaces
  std::filesystem::path reference_image = "/proc/self/exe";  // the package must be an image of its kind
  bool allow_plain_http = false;                              // only a test build's loopback update server
  std::uint64_t max_package_bytes = 512ull << 20;
};

// The download's events, in order: Started once (with the announced length, if any), Progress per
// chunk received, Finished when the whole package is in and verification and installation begin.
struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> content_length;  // Started only
  std::uint64_t chunk_length = 0;               // Progress only
};

struct InstalledUpdate {
  std::string version;
  std::filesystem::path executable;
};

// Points at which an installation can be stopped from outside (tests of an interrupted install).
enum class InstallStep { Downloaded, Verified };

class Updater {
 public:
  // Fails when the public key cannot be read or no endpoint is configured.
  static std::expected<std::unique_ptr<Updater>, std::string> create(UpdaterSettings settings);

  // Asks the endpoint; an update found is kept as the one download_and_install installs.
  std::expected<std::optional<AvailableUpdate>, std::string> check();

  // Installs the update the last check found. One installation at a time.
  std::expected<InstalledUpdate, std::string> download_and_install(
      const std::function<void(const DownloadEvent&)>& on_event);

  // Called before each step; an error stops the installation there, as a crash would.
  void set_step_hook(std::function<std::expected<void, std::string>(InstallStep)> hook) { step_hook_ = std::move(hook); }

  const UpdaterSettings& settings() const { return settings_; }

 private:
  Updater(UpdaterSettings settings, MinisignPublicKey key) : settings_(std::move(settings)), key_(key) {}
  std::expected<InstalledUpdate, std::string> install(const AvailableUpdate& update,
                                                      const std::function<void(const DownloadEvent&)>& on_event);

  UpdaterSettings settings_;
  MinisignPublicKey key_;
  std::function<std::expected<void, std::string>(InstallStep)> step_hook_;
  std::mutex mutex_;  // guards the two fields below
  std::optional<AvailableUpdate> found_;
  bool installing_ = false;
};

// The settings of the running application: its configuration's endpoint and key, its version, this
// machine, its own executable. A test build may point the endpoint's origin at a loopback server
// through VELMORA_TEST_UPDATE_ORIGIN (for example "http://127.0.0.1:8123"); other builds never read it.
UpdaterSettings production_updater_settings(const AppContext& context);

}  // namespace velmora::app
