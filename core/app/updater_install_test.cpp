/*
 * Runs the updater end to end against a local server and looks at what is left on disk. The
 * UpdaterInstall fixture installs one small system program, publishes another as version 0.2.0
 * with a signature, and lets an Updater check, download and replace; tests vary the download, the
 * signature or the moment of interruption. File contents, permissions, exit status and leftover
 * staged files show the result. The remaining tests cover settings, StagedFile and
 * running_executable_path directly. A helper program named by VELMORA_UPDATER_CHILD is used where
 * a separate process must be killed or must replace itself.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <cstdio>
#include <string>
#include <vector>

#include "core/app/updater.h"
#include "core/app/updater_install.h"
#include "core/app/updater_test_support.h"
#include "core/platform/base64.h"
#include "core/platform/machine_arch.h"

// POSIX expects the program itself to declare environ; posix_spawn gets it so that children
// inherit this environment.
extern char** environ;

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using testing::MinisignKeys;
using testing::ServedAnswer;
using testing::TempDir;
using testing::UpdateServer;
using testing::read_file;
using testing::write_file;

constexpr const char* kEndpoint = "/api/updater/stable/{{target}}/{{arch}}/{{current_version}}";
constexpr const char* kPackagePath = "/downloads/velmora-0.2.0";

// Returns the exit status, or -1 when the program cannot be started or is ended by a signal, a
// value no normal exit gives.
int run_program(const fs::path& program) {
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<fs::path> staged_files(const fs::path& directory) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(directory))
    if (entry.path().filename().string().starts_with(kStagedFilePrefix)) found.push_back(entry.path());
  return found;
}

// Runs of progress events shrink to one letter, since the number of chunks may vary between runs:
// one start, two progress events and a last event give "SPF".
std::string event_kinds(const std::vector<DownloadEvent>& events) {
  std::string kinds;
  for (const auto& event : events) {
    const char* name = event.kind == DownloadEvent::Kind::Started    ? "S"
                       : event.kind == DownloadEvent::Kind::Progress ? "P"
                                                                      : "F";
    if (kinds.empty() || kinds.back() != 'P' || name[0] != 'P') kinds += name;
  }
  return kinds;
}

std::uint64_t progress_total(const std::vector<DownloadEvent>& events) {
  std::uint64_t total = 0;
  for (const auto& event : events)
    if (event.kind == DownloadEvent::Kind::Progress) total += event.chunk_length;
  return total;
}

// The installed executable is a copy of /bin/false (exit status 1); the update is /bin/true
// (exit status 0), so running the target tells which one is installed.
class UpdaterInstall : public ::testing::Test {
 protected:
  // Keys are made once for the suite and shared, as the tests only sign with them or read the
  // public key; other_keys_ is a signer whose key the updater is not given.
  static void SetUpTestSuite() {
    keys_ = new MinisignKeys();
    other_keys_ = new MinisignKeys();
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete other_keys_;
  }

  void SetUp() override {
    target_ = install_dir_.path() / "velmora";
    fs::copy_file("/bin/false", target_);
    // 0750 differs from the 0600 a staged file is created with, so finding it after an update
    // shows that the permissions were carried over.
    fs::permissions(target_, fs::perms(0750));
    old_executable_ = read_file(target_);
    package_ = read_file("/bin/true");
    // The content checks rest on the two programs differing; a system that ships one binary under
    // both names stops here.
    ASSERT_NE(old_executable_, package_);
  }

  // Publishes version 0.2.0 with the given package bytes and signature text.
  void publish(const std::string& package, const std::string& signature, ServedAnswer download = {}) {
    ServedAnswer manifest;
    manifest.content_type = "application/json";
    // The signature text has several lines, so it goes into the JSON as Base64, which needs no
    // escaping.
    manifest.body = "{\"version\":\"0.2.0\",\"notes\":\"Faster sends\",\"url\":\"" + server_.origin() + kPackagePath +
                    "\",\"signature\":\"" + platform::base64_encode(signature) + "\"}";
    server_.answer("/api/updater/stable/linux/" + platform::machine_arch() + "/0.1.4", manifest);
    // A body given by the caller is overwritten; its status, pacing and cut-off fields are kept.
    download.body = package;
    server_.answer(kPackagePath, download);
  }

  // Signs content as the package of a version (0.2.0, the one published) for a target (this one).
  std::string sign(const std::string& content, const MinisignKeys& keys, bool legacy = false,
                   const std::string& comment = testing::package_comment("0.2.0")) {
    // The signed bytes come from this file, not from the server, so a test can sign one content
    // and publish another.
    const auto file = work_dir_.path() / "signed";
    write_file(file, content);
    return keys.sign(file, legacy, comment);
  }

  void publish_signed(ServedAnswer download = {}, bool legacy = false) {
    publish(package_, sign(package_, *keys_, legacy), std::move(download));
  }

  // The default limit, 512 << 20 bytes, is 512 MiB; a test lowers it to trigger the size refusal.
  std::unique_ptr<Updater> make_updater(std::uint64_t max_package_bytes = 512ull << 20) {
    UpdaterSettings settings;
    settings.endpoints = {server_.origin() + kEndpoint};
    // Only keys_ is configured, so a package signed with other_keys_ must be refused.
    settings.public_key = keys_->public_key_base64();
    settings.current_version = "0.1.4";
    settings.arch = platform::machine_arch();
    settings.executable = target_;
    settings.allow_plain_http = true;
    settings.max_package_bytes = max_package_bytes;
    auto updater = Updater::create(settings);
    EXPECT_TRUE(updater) << updater.error();
    return std::move(*updater);
  }

  // Checks, then installs; the installation's outcome.
  std::expected<InstalledUpdate, std::string> check_and_install(Updater& updater) {
    auto found = updater.check();
    EXPECT_TRUE(found && found->has_value()) << (found ? "no update" : found.error());
    events_.clear();
    return updater.download_and_install([this](const DownloadEvent& event) { events_.push_back(event); });
  }

  // Checks bytes, mode and behaviour; exit status 1 identifies /bin/false.
  void expect_old_executable_intact() {
    EXPECT_EQ(read_file(target_), old_executable_);
    EXPECT_EQ(fs::status(target_).permissions(), fs::perms(0750));
    EXPECT_EQ(run_program(target_), 1);
  }

  static MinisignKeys* keys_;
  static MinisignKeys* other_keys_;
  TempDir install_dir_;
  TempDir work_dir_;
  UpdateServer server_;
  fs::path target_;
  std::string old_executable_;
  std::string package_;
  std::vector<DownloadEvent> events_;
};

MinisignKeys* UpdaterInstall::keys_ = nullptr;
MinisignKeys* UpdaterInstall::other_keys_ = nullptr;

TEST_F(UpdaterInstall, InstallsAVerifiedPackageInPlaceOfTheExecutable) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
    // The first pass leaves the new program at the target, so the old one is put back before the
    // second.
    fs::copy_file("/bin/false", target_, fs::copy_options::overwrite_existing);
    fs::permissions(target_, fs::perms(0750));
    publish_signed({}, legacy);
    auto updater = make_updater();
    auto found = updater->check();
    ASSERT_TRUE(found && found->has_value());
    EXPECT_EQ((*found)->version, "0.2.0");
    EXPECT_EQ((*found)->notes, "Faster sends");

    events_.clear();
    auto installed = updater->download_and_install([this](const DownloadEvent& event) { events_.push_back(event); });
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(installed->version, "0.2.0");
    EXPECT_EQ(installed->executable, target_);
    EXPECT_EQ(read_file(target_), package_);
    EXPECT_EQ(fs::status(target_).permissions(), fs::perms(0750));
    EXPECT_EQ(run_program(target_), 0);
    EXPECT_TRUE(staged_files(install_dir_.path()).empty());

    EXPECT_EQ(event_kinds(events_), "SPF");
    EXPECT_EQ(events_.front().content_length, package_.size());
    EXPECT_EQ(progress_total(events_), package_.size());

    // The update was used up: a second installation needs a new check.
    auto again = updater->download_and_install({});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "No update is waiting to be installed. Check for updates first.");
  }
}

TEST_F(UpdaterInstall, ADownloadWithoutAnnouncedLengthReportsNoTotal) {
  ServedAnswer unannounced;
  // Without an announced length the started event cannot give a total, yet the progress events
  // must still add up to the package size.
  unannounced.announce_length = false;
  publish_signed(unannounced);
  auto updater = make_updater();
  auto installed = check_and_install(*updater);
  ASSERT_TRUE(installed) << installed.error();
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.front().kind, DownloadEvent::Kind::Started);
  EXPECT_FALSE(events_.front().content_length.has_value());
  EXPECT_EQ(progress_total(events_), package_.size());
  EXPECT_EQ(read_file(target_), package_);
}

// Each row publishes an update that must be refused, then the same checks run: error text, old
// executable, no staged file, and whether the package was requested.
TEST_F(UpdaterInstall, RefusedPackagesLeaveTheOldExecutableAndNoFilesBehind) {
  struct Case {
    const char* label;
    std::function<void()> publish;
    std::string error;  // the start of the installation's error
    bool downloaded;    // whether the package was fetched at all
  };
  // A valid signature over a file that is no ELF image gets past verification, so the image check
  // has to refuse it.
  const std::string text_package = "#!/bin/sh\nexit 0\n";
  ServedAnswer truncated;
  // Half of the announced body arrives, which libcurl reports as a partial file.
  truncated.cut_after = package_.size() / 2;
  ServedAnswer missing;
  missing.status = 404;
  const std::vector<Case> cases = {
      {"a signature of other content", [&] { publish(package_, sign(package_ + "x", *keys_)); },
       "The update signature does not match the downloaded file.", true},
      {"a legacy signature of other content", [&] { publish(package_, sign(package_ + "x", *keys_, true)); },
       "The update signature does not match the downloaded file.", true},
      {"a package changed after signing", [&] { publish(package_ + std::string(1, '\0'), sign(package_, *keys_)); },
       "The update signature does not match the downloaded file.", true},
      {"a signature by another key", [&] { publish(package_, sign(package_, *other_keys_)); },
       "The update was signed with a different key", false},
      {"an unreadable signature", [&] { publish(package_, "untrusted comment: nothing else"); },
       "The update signature is not a minisign signature file.", false},
      {"a truncated download", [&] { publish_signed(truncated); }, "The update transfer ended before it was complete",
       true},
      {"a missing package", [&] { publish_signed(missing); }, "The update download failed with HTTP 404.", true},
      // The manifest is unsigned: a validly signed older package served under a newer version, a
      // package for another computer, or a signature that names neither, is refused unfetched.
      {"an older signed package served as a newer version",
       [&] { publish(package_, sign(package_, *keys_, false, testing::package_comment("0.1.3"))); },
       "The update package is signed as Velmora 0.1.3, but the update server offers it as 0.2.0.", false},
      {"the running version's package served as a newer version",
       [&] { publish(package_, sign(package_, *keys_, true, testing::package_comment("0.1.4"))); },
       "The update package is signed as Velmora 0.1.4, but the update server offers it as 0.2.0.", false},
      {"a package signed for another target",
       [&] { publish(package_, sign(package_, *keys_, false, testing::package_comment("0.2.0", "linux-riscv64"))); },
       "The update package is signed for linux-riscv64, not for this computer", false},
      {"a signature that names no version or target",
       [&] { publish(package_, sign(package_, *keys_, false, "timestamp:1767225600\tfile:velmora")); },
       "The update signature does not name the version and target of its package.", false},
      {"a trusted comment altered after signing",
       [&] {
         auto signature = sign(package_, *keys_, false, testing::package_comment("0.1.3"));
         const auto at = signature.find("version:0.1.3");
         // 13 is the length of "version:0.1.3", and the replacement is as long, so nothing else in
         // the signature file moves. The altered comment now agrees with the offered version
         // 0.2.0, so the signature over the comment has to expose the change.
         publish(package_, signature.replace(at, 13, "version:0.2.0"));
       },
       "The trusted comment of the update signature failed verification.", false},
      {"a signed script instead of an executable", [&] { publish(text_package, sign(text_package, *keys_)); },
       "The downloaded update is not a Velmora executable for this computer.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.publish();
    // The server keeps the requests of earlier rows, so the search below starts at this count.
    const auto requests_before = server_.requested_paths().size();
    auto updater = make_updater();
    auto installed = check_and_install(*updater);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().rfind(c.error, 0), 0u) << installed.error();
    expect_old_executable_intact();
    EXPECT_TRUE(staged_files(install_dir_.path()).empty());
    const auto requests = server_.requested_paths();
    const bool fetched = std::find(requests.begin() + static_cast<long>(requests_before), requests.end(),
                                   std::string(kPackagePath)) != requests.end();
    EXPECT_EQ(fetched, c.downloaded);
  }
}

TEST_F(UpdaterInstall, APackageAboveTheLimitIsRefused) {
  // Announced, the package is refused by its length before a chunk is stored; unannounced, by the
  // running count once the received bytes pass the limit.
  for (bool announced : {true, false}) {
    SCOPED_TRACE(announced ? "announced" : "unannounced");
    ServedAnswer download;
    download.announce_length = announced;
    publish_signed(download);
    // One byte below the package size, the highest limit that must still refuse it.
    auto updater = make_updater(package_.size() - 1);
    auto installed = check_and_install(*updater);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "The update package is larger than Velmora accepts.");
    expect_old_executable_intact();
    EXPECT_TRUE(staged_files(install_dir_.path()).empty());
  }
}

TEST_F(UpdaterInstall, AnInstallationStoppedAtAnyStepLeavesTheOldExecutable) {
  publish_signed();
  // Both steps come before the replacement, so an error from the hook must leave the target alone.
  for (auto stop_at : {InstallStep::Downloaded, InstallStep::Verified}) {
    auto updater = make_updater();
    updater->set_step_hook([stop_at](InstallStep step) -> std::expected<void, std::string> {
      if (step == stop_at) return std::unexpected(std::string("stopped"));
      return {};
    });
    auto installed = check_and_install(*updater);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "stopped");
    expect_old_executable_intact();
    EXPECT_TRUE(staged_files(install_dir_.path()).empty());
  }
  // Without the hook the same server and package install, so the earlier errors came from the hook
  // and left nothing in the way.
  auto updater = make_updater();
  ASSERT_TRUE(check_and_install(*updater));
  EXPECT_EQ(run_program(target_), 0);
}

TEST_F(UpdaterInstall, AProcessKilledMidInstallLeavesTheOldExecutableAndTheNextInstallCleansUp) {
  ServedAnswer stalled;
  stalled.cut_after = package_.size() / 2;
  // The connection stays open after half the body, so the child waits in mid-download until it is
  // killed.
  stalled.hold_after_cut = true;
  publish_signed(stalled);

  const std::string endpoint = server_.origin() + kEndpoint;
  const std::string key = keys_->public_key_base64();
  const std::string target = target_.string();
  char* argv[] = {const_cast<char*>(VELMORA_UPDATER_CHILD), const_cast<char*>(endpoint.c_str()),
                  const_cast<char*>(key.c_str()), const_cast<char*>(target.c_str()), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, VELMORA_UPDATER_CHILD, nullptr, nullptr, argv, environ), 0);
  const bool midway = server_.wait_for_sent(kPackagePath, package_.size() / 2, std::chrono::seconds(30));
  // Killed and reaped before the assertions, so a failed wait leaves no child running.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(midway);
  // Death by signal shows that the child had not already ended by itself, with or without an
  // install.
  ASSERT_TRUE(WIFSIGNALED(status));

  expect_old_executable_intact();
  // SIGKILL runs no destructor, so the staged file stays behind, but the kernel has released its
  // lock.
  ASSERT_EQ(staged_files(install_dir_.path()).size(), 1u);

  // Replaces the stalled answer with a complete one; the next installation has to succeed and
  // clear the leftover.
  publish_signed();
  auto updater = make_updater();
  auto installed = check_and_install(*updater);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(target_), package_);
  EXPECT_TRUE(staged_files(install_dir_.path()).empty());
}

TEST_F(UpdaterInstall, OneInstallationAtATimeAndOnlyAfterACheck) {
  auto updater = make_updater();
  auto unchecked = updater->download_and_install({});
  ASSERT_FALSE(unchecked);
  EXPECT_EQ(unchecked.error(), "No update is waiting to be installed. Check for updates first.");

  ServedAnswer slow;
  // Small delayed chunks stretch the first download so that the second call falls inside it.
  slow.chunk = 1024;
  slow.chunk_delay = std::chrono::milliseconds(5);
  publish_signed(slow);
  ASSERT_TRUE(updater->check());
  // std::launch::async starts a thread at once; a deferred task would run only at get() and the
  // two calls would not overlap.
  auto first = std::async(std::launch::async, [&] { return updater->download_and_install({}); });
  // Some bytes have been sent, so the first installation is known to be under way.
  ASSERT_TRUE(server_.wait_for_sent(kPackagePath, 1024, std::chrono::seconds(30)));
  auto second = updater->download_and_install({});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "An update installation is already running.");
  auto installed = first.get();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(run_program(target_), 0);
}

TEST_F(UpdaterInstall, ADirectoryThatCannotBeWrittenIsReportedBeforeDownloading) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write into any directory";
  publish_signed();
  auto updater = make_updater();
  // Mode 0555 denies creating files in the directory, so StagedFile::create fails at mkostemp.
  fs::permissions(install_dir_.path(), fs::perms(0555));
  auto installed = check_and_install(*updater);
  // Write permission is restored before the assertions, which may leave the test early, so that
  // the temporary directory can be emptied.
  fs::permissions(install_dir_.path(), fs::perms(0755));
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().rfind("Velmora cannot write its update next to its executable in ", 0), 0u)
      << installed.error();
  expect_old_executable_intact();
}

TEST(UpdaterSettings, ComeFromTheApplicationConfiguration) {
  const auto context = create_app_context();
  const auto settings = production_updater_settings(context);
  EXPECT_EQ(settings.public_key, context.updater.pubkey);
  EXPECT_EQ(settings.current_version, "0.1.4");
  EXPECT_EQ(settings.target, "linux");
  EXPECT_EQ(settings.executable, fs::canonical("/proc/self/exe"));
  ASSERT_EQ(settings.endpoints.size(), 1u);
  const auto url = update_endpoint_url(settings.endpoints[0], settings.target, settings.arch, settings.current_version);
  // Only the end of the address is compared, because the host comes from the configuration.
  EXPECT_TRUE(url.ends_with("/api/updater/stable/linux/" + platform::machine_arch() + "/0.1.4")) << url;
  EXPECT_TRUE(Updater::create(settings)) << "the configured key and endpoint build an updater";
}

TEST(UpdaterSettings, ATestBuildMayPointTheEndpointAtALoopbackServer) {
  const auto context = create_app_context();
  ::setenv("VELMORA_TEST_UPDATE_ORIGIN", "http://127.0.0.1:8123", 1);
  // The environment has to be read at the call itself, as the three results below come from three
  // states of one variable.
  const auto loopback = production_updater_settings(context);
  ::setenv("VELMORA_TEST_UPDATE_ORIGIN", "http://updates.example.test", 1);
  ::testing::internal::CaptureStderr();
  // A host that is not loopback must be ignored in favour of the configured endpoints; what the
  // call prints to stderr is captured and dropped.
  const auto foreign = production_updater_settings(context);
  ::testing::internal::GetCapturedStderr();
  ::unsetenv("VELMORA_TEST_UPDATE_ORIGIN");
  const auto plain = production_updater_settings(context);

  EXPECT_EQ(loopback.endpoints[0], "http://127.0.0.1:8123/api/updater/stable/{{target}}/{{arch}}/{{current_version}}");
  EXPECT_TRUE(loopback.allow_plain_http);
  EXPECT_EQ(foreign.endpoints, context.updater.endpoints);
  EXPECT_FALSE(foreign.allow_plain_http);
  EXPECT_EQ(plain.endpoints, context.updater.endpoints);
  EXPECT_FALSE(plain.allow_plain_http);
}

TEST(UpdaterSettings, RefusesAnUnreadableKeyOrAPlainHttpEndpoint) {
  UpdaterSettings settings;
  settings.endpoints = {"https://updates.test/api/updater/stable/{{target}}/{{arch}}/{{current_version}}"};
  settings.public_key = "not a key";
  EXPECT_FALSE(Updater::create(settings));
  // Changing just the key turns the refusal into a success, so the key was the cause.
  settings.public_key = create_app_context().updater.pubkey;
  EXPECT_TRUE(Updater::create(settings));
  settings.endpoints = {"http://updates.test/x"};
  auto refused = Updater::create(settings);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The update address must use HTTPS: http://updates.test/x");
  settings.endpoints.clear();
  EXPECT_FALSE(Updater::create(settings));
}

TEST(StagedFile, IsPrivateLockedAndNotTakenForAbandoned) {
  TempDir dir;
  auto staged = StagedFile::create(dir.path());
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->path().parent_path(), dir.path());
  EXPECT_TRUE(staged->path().filename().string().starts_with(kStagedFilePrefix));
  EXPECT_EQ(fs::status(staged->path()).permissions(), fs::perms(0600));
  // flock belongs to the open file description, so even a second open in the same process meets
  // the lock, and the held file stays.
  EXPECT_EQ(remove_abandoned_staged_files(dir.path()), 0);
  EXPECT_TRUE(fs::exists(staged->path()));
  // An unheld one is, and nothing else in the directory is touched.
  write_file(dir.path() / (std::string(kStagedFilePrefix) + "abc123"), "left over");
  write_file(dir.path() / "velmora", "keep");
  // The count of 1 is the leftover alone: the held file is locked and "velmora" lacks the prefix.
  EXPECT_EQ(remove_abandoned_staged_files(dir.path()), 1);
  EXPECT_TRUE(fs::exists(dir.path() / "velmora"));
  // Copied before the move, which takes path_ out of staged; leaving the inner block then destroys
  // the new owner and deletes the file.
  const auto path = staged->path();
  { auto dropped = std::move(*staged); }
  EXPECT_FALSE(fs::exists(path));
}

TEST(RunningExecutable, NamesTheReplacementAfterTheFileWasReplaced) {
  EXPECT_EQ(running_executable_path(), fs::canonical("/proc/self/exe"));
  // A copy of the helper replaces its own file while it runs and prints what it then finds.
  TempDir dir;
  const auto copy = dir.path() / "velmora";
  // The helper overwrites its own file, so it works on a copy and leaves the built one intact.
  fs::copy_file(VELMORA_UPDATER_CHILD, copy);
  fs::permissions(copy, fs::perms(0755));
  FILE* output = ::popen((copy.string() + " --replace-self-and-print-path").c_str(), "r");
  ASSERT_NE(output, nullptr);
  char line[4096] = {};
  const bool read = std::fgets(line, sizeof line, output) != nullptr;
  // pclose waits for the helper, so its exit status is known before the printed path is judged.
  EXPECT_EQ(::pclose(output), 0);
  ASSERT_TRUE(read);
  // The path must come without the " (deleted)" suffix that Linux adds.
  EXPECT_EQ(std::string(line), copy.string() + "\n");
  EXPECT_EQ(read_file(copy), "replacement");
}

}  // namespace
}  // namespace velmora::app
