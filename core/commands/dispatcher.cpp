#include "core/commands/dispatcher.h"

#include <exception>

namespace velmora::commands {

namespace {

// Guarantees one answer per call: later answers are dropped, and a resolver dropped unanswered
// (a body that never reached its end) rejects instead of leaving the caller waiting.
class OnceResolver final : public Resolver {
 public:
  explicit OnceResolver(ResolverPtr inner) : inner_(std::move(inner)) {}
  ~OnceResolver() override {
    if (inner_) inner_->reject("The command ended without an answer.");
  }
  void resolve(std::string result_json) override {
    if (auto inner = std::exchange(inner_, nullptr)) inner->resolve(std::move(result_json));
  }
  void reject(std::string message) override {
    if (auto inner = std::exchange(inner_, nullptr)) inner->reject(std::move(message));
  }

 private:
  ResolverPtr inner_;
};

void answer(Resolver& resolver, Outcome outcome) {
  if (outcome)
    resolver.resolve(std::move(*outcome));
  else
    resolver.reject(std::move(outcome.error()));
}

std::string describe_exception(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "the task ended with an unknown error";
  }
}

}  // namespace

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(detail);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

void CommandTable::add(Command command) {
  auto name = command.name;
  commands_.insert_or_assign(std::move(name), std::move(command));
}

const Command* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, command] : commands_) out.push_back(name);
  return out;
}

Dispatcher::Dispatcher(CommandTable table, WorkerPool& pool) : table_(std::move(table)), pool_(pool) {}

bool Dispatcher::dispatch(std::string_view name, const Json& args, ResolverPtr resolver) {
  const Command* command = table_.find(name);
  if (!command) return false;
  auto once = std::make_shared<OnceResolver>(std::move(resolver));

  static const Json empty_args = Json::object();
  const Json& object = args.is_null() ? empty_args : args;
  if (!object.is_object()) {
    once->reject("invalid args for command `" + command->name + "`: the arguments must be a JSON object, not " +
                 describe_value(args));
    return true;
  }

  // A decoder that throws on input it did not foresee still answers the call.
  std::expected<BoundBody, std::string> bound;
  try {
    bound = command->bind(object);
  } catch (...) {
    bound = std::unexpected("invalid args for command `" + command->name +
                            "`: " + describe_exception(std::current_exception()));
  }
  if (!bound) {
    once->reject(std::move(bound.error()));
    return true;
  }

  if (command->mode == Mode::sync) {
    Outcome outcome;
    try {
      outcome = (*bound)();
    } catch (...) {
      outcome = std::unexpected(describe_exception(std::current_exception()));
    }
    answer(*once, std::move(outcome));
    return true;
  }

  const std::string& task = command->task_name;
  try {
    pool_.submit([body = std::move(*bound), once, task]() mutable {
      Outcome outcome;
      try {
        outcome = body();
      } catch (...) {
        outcome = std::unexpected(task + " task failed: " + describe_exception(std::current_exception()));
      }
      body = nullptr;  // release the arguments on the worker, not wherever the answer lands
      answer(*once, std::move(outcome));
    });
  } catch (...) {
    // The pool could not start a thread for the task.
    once->reject(task + " task failed: " + describe_exception(std::current_exception()));
  }
  return true;
}

void Dispatcher::dispatch_message(std::string_view message_json, ResolverPtr resolver) {
  auto message = parse_json_strict(message_json);
  if (!message) {
    const auto& error = message.error();
    // A repeated key inside the arguments is that argument's decoding failure: the argument is the
    // key under "args" that leads to the repeat, or the repeated key itself when the arguments
    // object repeats one of its own keys. The command name comes from a lenient read of the text.
    if (!error.path.empty() && error.path[0] == "args") {
      const std::string& key = error.path.size() >= 2 ? error.path[1] : error.duplicate_key;
      auto lenient = Json::parse(message_json, nullptr, false);
      if (lenient.is_object() && lenient.contains("cmd") && lenient["cmd"].is_string()) {
        const auto name = lenient["cmd"].get<std::string>();
        if (!table_.find(name))
          resolver->reject(not_found_text(name));
        else
          resolver->reject(invalid_args_text(key, name, error.text));
        return;
      }
    }
    resolver->reject("Invalid command message: " + error.text);
    return;
  }
  if (!message->is_object()) {
    resolver->reject("Invalid command message: expected an object {cmd, args}, got " + describe_value(*message));
    return;
  }
  auto cmd = message->find("cmd");
  if (cmd == message->end() || !cmd->is_string()) {
    resolver->reject("Invalid command message: `cmd` must be the command name as a string.");
    return;
  }
  const auto& name = cmd->get_ref<const std::string&>();
  auto args = message->find("args");
  static const Json no_args;
  if (!dispatch(name, args == message->end() ? no_args : *args, resolver)) resolver->reject(not_found_text(name));
}

}  // namespace velmora::commands
