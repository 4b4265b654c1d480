/*
 * Finds a newer release, downloads it beside the running executable and replaces that executable
 * once the package has passed its checks. Settings are built from the application context, and
 * create() refuses a bad key or endpoint before an Updater exists. A check stores its result in
 * found_, which download_and_install copies and hands to install(), so a check must come first.
 * The mutex guards only found_ and installing_, and is not held during network or file work.
 */
#include "core/app/updater.h"

#include <cstdio>
#include <cstdlib>

#include "core/app/updater_http.h"
#include "core/app/updater_install.h"
#include "core/app/updater_package_claim.h"
#include "core/app/test_trust.h"
#include "core/platform/machine_arch.h"

namespace velmora::app {

namespace {

// Line breaks inside the text become spaces, so a message, including error text from elsewhere,
// takes exactly one line of output. The flush makes it appear at once even when stdout is a pipe.
void log_line(const std::string& text) {
  std::string line = "[Velmora Updater] ";
  for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// Replaces the scheme, host and port of an endpoint template, keeping its path.
std::string with_origin(const std::string& endpoint, const std::string& origin) {
  const auto scheme_end = endpoint.find("://");
  if (scheme_end == std::string::npos) return endpoint;
  const auto path = endpoint.find('/', scheme_end + 3);
  return origin + (path == std::string::npos ? std::string() : endpoint.substr(path));
}

}  // namespace

UpdaterSettings production_updater_settings(const AppContext& context) {
  UpdaterSettings settings;
  settings.endpoints = context.updater.endpoints;
  settings.public_key = context.updater.pubkey;
  settings.current_version = context.version;
  settings.target = "linux";
  settings.arch = platform::machine_arch();
  settings.executable = running_executable_path();
#ifdef VELMORA_TEST_HOOKS
  if (const char* origin = std::getenv("VELMORA_TEST_UPDATE_ORIGIN"); origin && *origin) {
    const std::string value(origin);
    // Plain HTTP is allowed only together with the rewritten endpoints. A refused origin leaves
    // both the configured endpoints and the HTTP rule as they were.
    if (is_loopback_http_origin(value)) {
      for (auto& endpoint : settings.endpoints) endpoint = with_origin(endpoint, value);
      settings.allow_plain_http = true;
    } else {
      std::fprintf(stderr, "VELMORA_TEST_UPDATE_ORIGIN ignored: only a loopback http origin is accepted.\n");
    }
  }
#endif
  return settings;
}

std::expected<std::unique_ptr<Updater>, std::string> Updater::create(UpdaterSettings settings) {
  auto key = MinisignPublicKey::from_base64_file(settings.public_key);
  if (!key) return std::unexpected(key.error());
  if (settings.endpoints.empty()) return std::unexpected(std::string("No update endpoint is configured."));
  // Each template is filled in with the real target, architecture and version first, because the
  // address rule is applied to a complete URL. One refused endpoint fails the whole creation, even
  // if the others are acceptable.
  for (const auto& endpoint : settings.endpoints) {
    const auto sample = update_endpoint_url(endpoint, settings.target, settings.arch, settings.current_version);
    if (auto refused = refused_update_address(sample, settings.allow_plain_http)) return std::unexpected(*refused);
  }
  // The constructor is private, so std::make_unique cannot reach it. The settings are moved only
  // here, after their last use in the loop.
  return std::unique_ptr<Updater>(new Updater(std::move(settings), *key));
}

std::expected<std::optional<AvailableUpdate>, std::string> Updater::check() {
  UpdateCheckRequest request{settings_.endpoints, settings_.target, settings_.arch, settings_.current_version,
                             settings_.allow_plain_http};
  auto result = check_for_update(request);
  if (result) {
    // The request has already finished when the lock is taken. A successful check that finds
    // nothing clears an earlier find, while a failed check leaves it in place.
    std::lock_guard lock(mutex_);
    found_ = *result;
  }
  return result;
}

std::expected<InstalledUpdate, std::string> Updater::download_and_install(
    const std::function<void(const DownloadEvent&)>& on_event) {
  AvailableUpdate update;
  {
    std::lock_guard lock(mutex_);
    if (installing_) return std::unexpected(std::string("An update installation is already running."));
    if (!found_) return std::unexpected(std::string("No update is waiting to be installed. Check for updates first."));
    // The copy lets install() work without the lock, and a check running meanwhile can replace
    // found_ without changing the update being installed. Setting installing_ under the same lock
    // as its test keeps two callers from both getting through.
    update = *found_;
    installing_ = true;
  }
  // Since the lock is released here, an event callback may call check() without deadlocking.
  auto result = install(update, on_event);
  {
    std::lock_guard lock(mutex_);
    installing_ = false;
    // After a failure found_ stays, so the installation can be tried again without a new check.
    if (result) found_.reset();
  }
  if (result)
    log_line("Installed Velmora " + result->version + " at " + result->executable.string());
  else
    log_line("Update installation failed: " + result.error());
  return result;
}

std::expected<InstalledUpdate, std::string> Updater::install(const AvailableUpdate& update,
                                                             const std::function<void(const DownloadEvent&)>& on_event) {
  auto emit = [&](const DownloadEvent& event) {
    if (on_event) on_event(event);
  };
  // Without a hook each step succeeds. An error from the hook makes install() return at that
  // point.
  auto step = [&](InstallStep at) -> std::expected<void, std::string> {
    if (step_hook_) return step_hook_(at);
    return {};
  };

  // A signature that cannot be read, or that names another key, fails before anything is fetched.
  auto signature = MinisignSignature::parse_text_or_base64(update.signature);
  if (!signature) return std::unexpected(signature.error());
  if (signature->key_id != key_.key_id)
    return std::unexpected("The update was signed with a different key (key id " + key_id_text(signature->key_id) +
                           ", expected " + key_id_text(key_.key_id) + ").");
  // The signed trusted comment names the package's version and target; an older or foreign package
  // under a newer version number in the unsigned manifest is refused before anything is fetched.
  if (auto comment = verify_minisign_trusted_comment(key_, *signature); !comment)
    return std::unexpected(comment.error());
  // The claim is read only after the trusted comment's signature has been verified; before that,
  // its text proves nothing about the package.
  auto claim = read_package_claim(signature->trusted_comment);
  if (!claim) return std::unexpected(claim.error());
  // The expected platform is one joined string: target "linux" and arch "x86_64" give
  // "linux-x86_64".
  if (auto claimed = check_package_claim(*claim, update, settings_.target + "-" + settings_.arch); !claimed)
    return std::unexpected(claimed.error());

  const auto target = settings_.executable;
  const auto directory = target.parent_path();
  // Leftovers are cleared before this run creates its own staged file, so the cleanup cannot meet
  // it.
  remove_abandoned_staged_files(directory);
  auto staged = StagedFile::create(directory);
  if (!staged) return std::unexpected(staged.error());

  UpdaterGetOptions options;
  options.accept = "application/octet-stream";
  // The same limit bounds the download here and the signature check below; the default, 512
  // shifted left by 20, is 536,870,912 bytes.
  options.max_bytes = settings_.max_package_bytes;
  options.allow_plain_http = settings_.allow_plain_http;
  UpdaterGetSink sink;
  sink.on_response = [&](long status, std::optional<std::uint64_t> length) -> std::expected<void, std::string> {
    // Any status but 200 is an error, even another success code such as 206, and no Started event
    // is sent for it.
    if (status != 200) return std::unexpected("The update download failed with HTTP " + std::to_string(status) + ".");
    emit({DownloadEvent::Kind::Started, length, 0});
    return {};
  };
  sink.on_chunk = [&](std::string_view chunk) -> std::expected<void, std::string> {
    // Progress is reported only after the write succeeded, so the sizes add up to the bytes
    // written to the staged file.
    if (auto written = staged->write(chunk); !written) return written;
    emit({DownloadEvent::Kind::Progress, std::nullopt, chunk.size()});
    return {};
  };
  if (auto fetched = updater_get(update.download_url, options, sink); !fetched) return std::unexpected(fetched.error());
  emit({DownloadEvent::Kind::Finished, std::nullopt, 0});

  if (auto stopped = step(InstallStep::Downloaded); !stopped) return std::unexpected(stopped.error());
  // Verification works from the staged file's path rather than from the received chunks, so it
  // covers what was actually written.
  if (auto verified = verify_minisign_file(key_, *signature, staged->path(), settings_.max_package_bytes); !verified)
    return std::unexpected(verified.error());
  // The image check follows the signature check, so it examines only a file whose signature has
  // been accepted.
  if (auto image = check_executable_image(staged->path(), settings_.reference_image); !image)
    return std::unexpected(image.error());
  if (auto stopped = step(InstallStep::Verified); !stopped) return std::unexpected(stopped.error());
  // Only this last step replaces the installed executable; each earlier return leaves it as it
  // was.
  if (auto placed = staged->move_into_place(target); !placed) return std::unexpected(placed.error());
  return InstalledUpdate{update.version, target};
}

}  // namespace velmora::app
