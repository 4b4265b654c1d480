/*
 * Gives tests a blocking call to a mailbox command: the handler's answer, JSON or rejection,
 * travels through a promise to the waiting caller. Each call builds its own table and dispatcher
 * but shares one static pool of workers.
 */
#pragma once
// Runs a command of the mailbox table through the real dispatcher and waits for its answer.

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "core/commands/dispatcher.h"
#include "core/mailbox/mailbox_commands.h"

namespace velmora::mailbox::testing {

struct Answer {
  bool resolved = false;
  std::string text;  // the result's JSON text, or the rejection
};

// Takes a single answer: a promise can be set once, so a second resolve or reject throws
// std::future_error.
class WaitingResolver final : public velmora::commands::Resolver {
 public:
  void resolve(std::string result_json) override { promise_.set_value({true, std::move(result_json)}); }
  void reject(std::string message) override { promise_.set_value({false, std::move(message)}); }
  std::future<Answer> future() { return promise_.get_future(); }

 private:
  std::promise<Answer> promise_;
};

inline Answer call_mailbox_command(const std::string& name, const velmora::commands::Json& args) {
  static velmora::commands::WorkerPool pool(8);
  velmora::commands::CommandTable table;
  register_mailbox_commands(table);
  velmora::commands::Dispatcher dispatcher(std::move(table), pool);
  auto resolver = std::make_shared<WaitingResolver>();
  auto answer = resolver->future();
  if (!dispatcher.dispatch(name, args, resolver)) return {false, velmora::commands::not_found_text(name)};
  // A timeout looks like a rejection to the test; only the text tells them apart.
  if (answer.wait_for(std::chrono::seconds(90)) != std::future_status::ready) return {false, "no answer in 90 s"};
  return answer.get();
}

}  // namespace velmora::mailbox::testing
