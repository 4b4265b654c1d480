#pragma once
// The updater's shell operations for the page. Each starts its work on a worker thread and
// answers at once with {"job": id}; the work reports to the page afterwards through page events
// (see updater_page_events.h), each an object with "channel" "updater", the "job" id and a "type":
//
//   "progress": the download's events, "event" "Started" (with "contentLength", a number or null),
//               "Progress" (with "chunkLength", the bytes received since the last one) or "Finished";
//               Progress events are gathered to at most about ten a second, their lengths summed.
//   "result":   the job's answer in "value"; for updater_check null (nothing newer) or
//               {"version","currentVersion","date","body"}; for updater_download_and_install
//               {"version"}. The last event of a job.
//   "error":    the job failed; "message" says why. The last event of a job.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "core/app/updater.h"
#include "core/commands/json.h"

namespace velmora::platform {

// Delivers one event object to the page; callable from any thread.
using PageEventSink = std::function<void(const commands::OrderedJson& detail)>;
// Runs a job on some other thread.
using JobRunner = std::function<void(std::function<void()> job)>;

class UpdaterOperations {
 public:
  // runner defaults to the command worker pool.
  UpdaterOperations(std::unique_ptr<app::Updater> updater, PageEventSink sink, JobRunner runner = {});

  // "updater_check": asks the update endpoint.
  std::expected<commands::OrderedJson, std::string> check(const commands::Json& args);
  // "updater_download_and_install": installs the update the last check found.
  std::expected<commands::OrderedJson, std::string> download_and_install(const commands::Json& args);

 private:
  struct State;
  std::shared_ptr<State> state_;  // shared with running jobs, which may outlive this object
};

}  // namespace velmora::platform
