/*
 * Runs the updater operations end to end: a shell message starts a job, a real app::Updater talks
 * to a local test server, and the job's events are gathered in an EventLog. The fixture publishes
 * a signed package, and shell() wires the updater to that server and to a throwaway executable.
 * Jobs run on worker threads, so a test starts one and then blocks in wait_for_end until its
 * result or error arrives.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/app/updater.h"
#include "core/app/updater_test_support.h"
#include "core/platform/machine_arch.h"
#include "core/platform/shell_operations.h"
#include "core/platform/updater_operations.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using app::testing::MinisignKeys;
using app::testing::ServedAnswer;
using app::testing::TempDir;
using app::testing::UpdateServer;
using app::testing::read_file;
using app::testing::write_file;
using commands::Json;
using commands::OrderedJson;

// Used both for the URL in the manifest and for the answer the server gives, which must agree.
constexpr const char* kPackagePath = "/downloads/velmora-0.2.0";

// Collects the page events the operations send, from whichever thread sends them.
class EventLog {
 public:
  PageEventSink sink() {
    return [this](const OrderedJson& detail) {
      std::lock_guard lock(mutex_);
      // Going through text turns the OrderedJson into a plain Json, whose comparison does not
      // depend on the order of keys.
      events_.push_back(Json::parse(detail.dump()));
      changed_.notify_all();
    };
  }

  // The job's events up to and including its result or error.
  std::vector<Json> wait_for_end(const std::string& job) {
    // The condition looks through all stored events under the lock, so a job that ended before the
    // wait began is found at once. After 60 seconds the expectation fails and the events received
    // so far are returned.
    std::unique_lock lock(mutex_);
    const bool ended = changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (const auto& event : events_)
        if (event["job"] == job && (event["type"] == "result" || event["type"] == "error")) return true;
      return false;
    });
    EXPECT_TRUE(ended) << "job " << job << " never ended";
    std::vector<Json> of_job;
    for (const auto& event : events_)
      if (event["job"] == job) of_job.push_back(event);
    return of_job;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> events_;
};

class UpdaterOperationsTest : public ::testing::Test {
 protected:
  // One key pair serves the whole suite, so the signing keys are not made again for each test.
  static void SetUpTestSuite() { keys_ = new MinisignKeys(); }
  static void TearDownTestSuite() { delete keys_; }

  void SetUp() override {
    // The installed program starts as a copy of /bin/false and the package is /bin/true, so
    // comparing contents shows whether the replacement took place.
    target_ = install_dir_.path() / "velmora";
    fs::copy_file("/bin/false", target_);
    package_ = read_file("/bin/true");
  }

  // Signs signed_content but serves package_ as the download. Passing the same bytes gives a valid
  // update, and passing others gives one whose signature does not match. The download argument
  // sets the pace of the answer; its body is overwritten here.
  void publish(const std::string& version, const std::string& signed_content, ServedAnswer download = {}) {
    const auto file = work_dir_.path() / "package";
    write_file(file, signed_content);
    const auto signature = keys_->sign(file, false, app::testing::package_comment(version));
    Json manifest = {{"version", version},
                     {"notes", "Faster sends"},
                     {"pub_date", "2030-01-02T03:04:05Z"},
                     {"url", server_.origin() + kPackagePath},
                     {"signature", signature}};
    ServedAnswer answer;
    answer.content_type = "application/json";
    answer.body = manifest.dump();
    // This path has to equal the endpoint template in shell() once its placeholders are filled in,
    // with 0.1.4 as the current version.
    server_.answer("/api/updater/stable/linux/" + machine_arch() + "/0.1.4", answer);
    download.body = package_;
    server_.answer(kPackagePath, download);
  }

  ShellOperations shell() {
    app::UpdaterSettings settings;
    settings.endpoints = {server_.origin() + "/api/updater/stable/{{target}}/{{arch}}/{{current_version}}"};
    settings.public_key = keys_->public_key_base64();
    settings.current_version = "0.1.4";
    settings.arch = machine_arch();
    // The installation replaces this copy in the temporary folder, not the running test program.
    settings.executable = target_;
    settings.allow_plain_http = true;
    auto updater = app::Updater::create(settings);
    EXPECT_TRUE(updater);
    // No runner is passed, so jobs go to the shared worker pool and events arrive from other
    // threads.
    operations_ = std::make_unique<UpdaterOperations>(std::move(*updater), log_.sink());
    ShellHooks hooks;
    hooks.updater_check = [this](const Json& args) { return operations_->check(args); };
    hooks.updater_download_and_install = [this](const Json& args) { return operations_->download_and_install(args); };
    return ShellOperations("0.1.4", {"https"}, hooks);
  }

  // Starts an operation through the shell's message path; its job id.
  static std::string start(ShellOperations& shell, const char* op) {
    // A refused operation is recorded as a failure and gives an empty job id.
    auto answer = shell.run_message(std::string(R"({"op":")") + op + R"(","args":{}})");
    EXPECT_TRUE(answer) << (answer ? "" : answer.error());
    return answer ? (*answer)["job"].get<std::string>() : std::string();
  }

  static MinisignKeys* keys_;
  TempDir install_dir_;
  TempDir work_dir_;
  UpdateServer server_;
  EventLog log_;
  fs::path target_;
  std::string package_;
  // Declared last and therefore destroyed first, ahead of the log that its sink points to. The
  // tests wait for the end of the jobs they start.
  std::unique_ptr<UpdaterOperations> operations_;
};

MinisignKeys* UpdaterOperationsTest::keys_ = nullptr;

TEST_F(UpdaterOperationsTest, ACheckAnswersAtOnceAndReportsTheUpdateAsAnEvent) {
  publish("0.2.0", package_);
  auto shell_ops = shell();
  const auto job = start(shell_ops, "updater_check");
  EXPECT_TRUE(job.starts_with("updater-"));
  const auto events = log_.wait_for_end(job);
  // A check reports no progress; its result is its one event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], Json::parse(R"({"channel":"updater","job":")" + job +
                                   R"(","type":"result","value":{"version":"0.2.0","currentVersion":"0.1.4","date":"2030-01-02T03:04:05Z","body":"Faster sends"}})"));

  // Publishing the version already in use means there is nothing newer, which is reported as a
  // null value rather than an error.
  publish("0.1.4", package_);
  const auto again = start(shell_ops, "updater_check");
  EXPECT_NE(again, job);
  EXPECT_EQ(log_.wait_for_end(again).back()["value"], Json(nullptr));
}

TEST_F(UpdaterOperationsTest, AnInstallationReportsTheDownloadThenItsResult) {
  // Small delayed chunks stretch the download over several reporting intervals, so the gathering
  // of progress has something to gather.
  ServedAnswer slow;
  slow.chunk = 1024;
  slow.chunk_delay = std::chrono::milliseconds(5);
  publish("0.2.0", package_, slow);
  auto shell_ops = shell();
  log_.wait_for_end(start(shell_ops, "updater_check"));
  const auto job = start(shell_ops, "updater_download_and_install");
  const auto events = log_.wait_for_end(job);

  // The least a successful installation can send: Started, one Progress, Finished and the result.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front(), Json::parse(R"({"channel":"updater","job":")" + job +
                                        R"(","type":"progress","event":"Started","contentLength":)" +
                                        std::to_string(package_.size()) + "}"));
  std::uint64_t received = 0;
  std::size_t progress_events = 0;
  // Covers the events between Started at the front and the last two, Finished and the result. With
  // six events, i takes the values 1, 2 and 3.
  for (std::size_t i = 1; i + 2 < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    received += events[i]["chunkLength"].get<std::uint64_t>();
    ++progress_events;
  }
  // No byte may be lost or counted twice when chunks are gathered.
  EXPECT_EQ(received, package_.size());
  // About 40 chunks over 200 ms arrive as a few gathered events.
  EXPECT_LT(progress_events, package_.size() / 1024 / 2);
  EXPECT_EQ(events[events.size() - 2]["event"], "Finished");
  EXPECT_EQ(events.back(), Json::parse(R"({"channel":"updater","job":")" + job +
                                       R"(","type":"result","value":{"version":"0.2.0"}})"));
  EXPECT_EQ(read_file(target_), package_);
}

TEST_F(UpdaterOperationsTest, FailuresEndTheJobWithAnErrorEvent) {
  // The signature is made over other bytes than those served, so the mismatch shows up once the
  // package has been downloaded.
  publish("0.2.0", package_ + "changed");
  auto shell_ops = shell();
  // Installing depends on an earlier check by the same updater, and here none has run yet.
  const auto unchecked = start(shell_ops, "updater_download_and_install");
  EXPECT_EQ(log_.wait_for_end(unchecked).back(),
            Json::parse(R"({"channel":"updater","job":")" + unchecked +
                        R"(","type":"error","message":"No update is waiting to be installed. Check for updates first."})"));

  // The check itself succeeds even with the mismatched signature, so the installation that follows
  // gets as far as downloading.
  log_.wait_for_end(start(shell_ops, "updater_check"));
  const auto job = start(shell_ops, "updater_download_and_install");
  const auto events = log_.wait_for_end(job);
  // The download runs to its end before the signature is refused, which is why Started and
  // Finished still precede the error.
  EXPECT_EQ(events.front()["event"], "Started");
  EXPECT_EQ(events[events.size() - 2]["event"], "Finished");
  EXPECT_EQ(events.back()["type"], "error");
  EXPECT_EQ(events.back()["message"], "The update signature does not match the downloaded file.");
  // The installed program must be untouched after a refused package.
  EXPECT_EQ(read_file(target_), read_file("/bin/false"));

  // Replaces the manifest answer with a bare HTTP 500, so the next check fails at the server's
  // reply.
  server_.answer("/api/updater/stable/linux/" + machine_arch() + "/0.1.4", ServedAnswer{.status = 500});
  const auto failed_check = start(shell_ops, "updater_check");
  EXPECT_EQ(log_.wait_for_end(failed_check).back()["message"], "The update server answered HTTP 500.");
}

TEST(ShellUpdaterOperations, AreRefusedWhenNoUpdaterIsWired) {
  ShellOperations shell("0.1.4", {"https"}, ShellHooks{});
  for (auto op : {"updater_check", "updater_download_and_install"}) {
    auto answer = shell.run_message(std::string(R"({"op":")") + op + R"("})");
    ASSERT_FALSE(answer) << op;
    EXPECT_EQ(answer.error(), "The updater is not available in this build.");
  }
  // Arguments that are not an object are refused by run before it looks at the hook.
  EXPECT_FALSE(shell.run_message(R"({"op":"updater_check","args":[1]})"));
}

}  // namespace
}  // namespace velmora::platform
