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

namespace {

// Runs a command whose body has been bound: sync bodies and, on a worker already, async ones on
// the calling thread; other async bodies as a task of the pool.
void run_bound(const Command& command, BoundBody body, std::shared_ptr<OnceResolver> once, WorkerPool* pool) {
  if (command.mode == Mode::sync || pool == nullptr) {
    Outcome outcome;
    try {
      outcome = body();
    } catch (...) {
      outcome = command.mode == Mode::sync
                    ? std::unexpected(describe_exception(std::current_exception()))
                    : std::unexpected(command.task_name + " task failed: " + describe_exception(std::current_exception()));
    }
    body = nullptr;  // release the arguments here, not wherever the answer lands
    answer(*once, std::move(outcome));
    return;
  }

  const std::string& task = command.task_name;
  try {
    pool->submit([body = std::move(body), once, task]() mutable {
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
}

// Decodes the arguments and runs the command; `pool` is null when the caller is a worker that runs
// an asynchronous body itself. Returns false, without answering, when the name is unknown.
bool run_command(const CommandTable& table, std::string_view name, const Json& args, ResolverPtr resolver,
                 WorkerPool* pool) {
  const Command* command = table.find(name);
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
  run_bound(*command, std::move(*bound), std::move(once), pool);
  return true;
}

void run_message(const CommandTable& table, std::string_view message_json, ResolverPtr resolver, WorkerPool* pool) {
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
        if (!table.find(name))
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
  if (!run_command(table, name, args == message->end() ? no_args : *args, resolver, pool))
    resolver->reject(not_found_text(name));
}

// The command a message names in its first field, read from the text as it starts: {"cmd":"NAME",
// with NAME free of escapes. A message that reads as JSON at all then names exactly this command,
// since a repeated "cmd" key is refused. Empty when the text does not start that way.
std::string_view leading_command_name(std::string_view text) {
  constexpr std::string_view opening = R"({"cmd":")";
  if (!text.starts_with(opening)) return {};
  text.remove_prefix(opening.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"') return i > 0 && i + 1 < text.size() && text[i + 1] == ',' ? text.substr(0, i) : std::string_view{};
    if (c == '\\' || c < 0x20) return {};
  }
  return {};
}

}  // namespace

Dispatcher::Dispatcher(CommandTable table, WorkerPool& pool)
    : table_(std::make_shared<const CommandTable>(std::move(table))), pool_(pool) {}

bool Dispatcher::dispatch(std::string_view name, const Json& args, ResolverPtr resolver) {
  return run_command(*table_, name, args, std::move(resolver), &pool_);
}

void Dispatcher::dispatch_message(std::string_view message_json, ResolverPtr resolver) {
  run_message(*table_, message_json, std::move(resolver), &pool_);
}

void Dispatcher::dispatch_message_in_task(std::string_view message_json, ResolverPtr resolver) {
  const Command* command = table_->find(leading_command_name(message_json));
  if (!command || command->mode != Mode::async) {
    dispatch_message(message_json, std::move(resolver));
    return;
  }
  try {
    pool_.submit([table = table_, text = std::string(message_json), resolver]() mutable {
      run_message(*table, text, std::move(resolver), nullptr);
    });
  } catch (...) {
    // No thread for the task: read the message here, which answers as dispatch_message does.
    dispatch_message(message_json, std::move(resolver));
  }
}

}  // namespace velmora::commands
