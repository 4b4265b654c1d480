/*
 * Runs update checks and installations as background jobs and reports their course through the
 * page event sink. Both operations take a new job id, hand a closure to the runner and return the
 * id without waiting for the outcome. The closure calls the updater and ends in State::finish,
 * which sends the job's closing event. Jobs share the State by shared_ptr, never the
 * UpdaterOperations object itself.
 */
#include "core/platform/updater_operations.h"

#include <atomic>
#include <chrono>

#include "core/commands/worker_pool.h"

namespace velmora::platform {

namespace {

using commands::OrderedJson;
using Clock = std::chrono::steady_clock;

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

OrderedJson job_event(const std::string& job, const char* type) {
  OrderedJson event = OrderedJson::object();
  event["channel"] = "updater";
  event["job"] = job;
  event["type"] = type;
  return event;
}

// A missing text becomes a JSON null, so the key is present either way.
OrderedJson optional_text(const std::optional<std::string>& text) { return text ? OrderedJson(*text) : OrderedJson(nullptr); }

}  // namespace

struct UpdaterOperations::State {
  std::unique_ptr<app::Updater> updater;
  PageEventSink sink;
  JobRunner runner;
  // Atomic, so that operations started from different threads still get distinct ids.
  std::atomic<unsigned long> next_job{1};

  std::string new_job() { return "updater-" + std::to_string(next_job++); }

  // Sends the closing event, so a job calls it exactly once, after its progress events.
  void finish(const std::string& job, std::expected<OrderedJson, std::string> outcome) {
    if (outcome) {
      auto event = job_event(job, "result");
      event["value"] = std::move(*outcome);
      sink(event);
    } else {
      auto event = job_event(job, "error");
      event["message"] = outcome.error();
      sink(event);
    }
  }
};

UpdaterOperations::UpdaterOperations(std::unique_ptr<app::Updater> updater, PageEventSink sink, JobRunner runner)
    : state_(std::make_shared<State>()) {
  state_->updater = std::move(updater);
  state_->sink = std::move(sink);
  // An empty runner would throw when called, so the shared worker pool takes its place.
  state_->runner = runner ? std::move(runner)
                          : JobRunner([](std::function<void()> job) { commands::WorkerPool::shared().submit(std::move(job)); });
}

std::expected<OrderedJson, std::string> UpdaterOperations::check(const commands::Json&) {
  const auto job = state_->new_job();
  state_->runner([state = state_, job] {
    auto found = state->updater->check();
    if (!found) return state->finish(job, std::unexpected(found.error()));
    // The outer expected tells whether the check worked, the optional inside it whether there is
    // an update; none is a success with a null value.
    if (!*found) return state->finish(job, OrderedJson(nullptr));
    const auto& update = **found;
    OrderedJson value = OrderedJson::object();
    value["version"] = update.version;
    value["currentVersion"] = update.current_version;
    value["date"] = optional_text(update.pub_date);
    value["body"] = optional_text(update.notes);
    state->finish(job, std::move(value));
  });
  return OrderedJson{{"job", job}};
}

std::expected<OrderedJson, std::string> UpdaterOperations::download_and_install(const commands::Json&) {
  const auto job = state_->new_job();
  state_->runner([state = state_, job] {
    std::uint64_t pending = 0;  // progress not yet reported
    // Set one interval back so that the first chunk is reported at once rather than held for 100
    // ms.
    auto last_report = Clock::now() - kProgressInterval;
    auto flush = [&] {
      if (pending == 0) return;
      auto event = job_event(job, "progress");
      event["event"] = "Progress";
      // With 1024-byte chunks 5 ms apart, the first is reported alone and about twenty more are
      // then summed into one event of some 20 KB.
      event["chunkLength"] = pending;
      state->sink(event);
      pending = 0;
      last_report = Clock::now();
    };
    auto installed = state->updater->download_and_install([&](const app::DownloadEvent& download) {
      switch (download.kind) {
        case app::DownloadEvent::Kind::Started: {
          auto event = job_event(job, "progress");
          event["event"] = "Started";
          event["contentLength"] = download.content_length ? OrderedJson(*download.content_length) : OrderedJson(nullptr);
          state->sink(event);
          break;
        }
        case app::DownloadEvent::Kind::Progress:
          pending += download.chunk_length;
          if (Clock::now() - last_report >= kProgressInterval) flush();
          break;
        case app::DownloadEvent::Kind::Finished: {
          // What is still pending goes out before "Finished", so the reported lengths add up to
          // all that was received.
          flush();
          auto event = job_event(job, "progress");
          event["event"] = "Finished";
          state->sink(event);
          break;
        }
      }
    });
    flush();  // a download that failed midway still reports what arrived
    if (!installed) return state->finish(job, std::unexpected(installed.error()));
    state->finish(job, OrderedJson{{"version", installed->version}});
  });
  // The job has already been handed over, so its first event can reach the sink before the caller
  // has this id.
  return OrderedJson{{"job", job}};
}

}  // namespace velmora::platform
