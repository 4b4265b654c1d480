#pragma once
// The named-command boundary: a command table, argument decoding and the dispatcher that runs a
// command's body on the calling thread or on the worker pool and answers its resolver once.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/commands/decode.h"
#include "core/commands/json.h"
#include "core/commands/worker_pool.h"

namespace velmora::commands {

// Answers one call. Implementations may be called from any thread and must deliver the answer
// where the caller waits (the window's main thread, for the bridge).
class Resolver {
 public:
  virtual ~Resolver() = default;
  virtual void resolve(std::string result_json) = 0;  // compact JSON text of the result
  virtual void reject(std::string message) = 0;
};
using ResolverPtr = std::shared_ptr<Resolver>;

// What a body produces: the result's JSON text, or one error text.
using Outcome = std::expected<std::string, std::string>;
// A body bound to its decoded arguments, ready to run.
using BoundBody = std::function<Outcome()>;

enum class Mode { sync, async };

struct Command {
  std::string name;
  Mode mode = Mode::sync;
  std::string task_name;  // asynchronous commands: the text in front of " task failed: {}"
  // Decodes the arguments object into a runnable body, or returns the decoding text.
  std::function<std::expected<BoundBody, std::string>(const Json& args)> bind;
};

class CommandTable {
 public:
  void add(Command command);  // replaces a command of the same name
  const Command* find(std::string_view name) const;
  std::size_t size() const { return commands_.size(); }
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

class Dispatcher {
 public:
  Dispatcher(CommandTable table, WorkerPool& pool);

  // Runs the named command. Returns false, without answering, when the name is unknown; otherwise
  // the resolver is answered exactly once, now or later. A null `args` counts as an empty object.
  bool dispatch(std::string_view name, const Json& args, ResolverPtr resolver);

  // Takes one bridge message, the JSON text of {cmd, args}, and answers every outcome through the
  // resolver, the unknown name included ("Command {} not found").
  void dispatch_message(std::string_view message_json, ResolverPtr resolver);

  // As dispatch_message, with the same answers, but a message whose text starts by naming an
  // asynchronous command ({"cmd":"NAME",…) is read, checked and run entirely in the command's task,
  // so that the calling thread only hands it over; every answer then arrives from a worker.
  void dispatch_message_in_task(std::string_view message_json, ResolverPtr resolver);

  const CommandTable& table() const { return *table_; }

 private:
  std::shared_ptr<const CommandTable> table_;  // shared with the tasks that read their own message
  WorkerPool& pool_;
};

std::string not_found_text(std::string_view name);

// ---- Result serialisation -------------------------------------------------------------------

// Records serialise themselves with `OrderedJson to_json() const`.
template <class T>
concept SerializableRecord = requires(const T& t) {
  { t.to_json() } -> std::same_as<OrderedJson>;
};

inline OrderedJson to_result_json(const OrderedJson& value) { return value; }
inline OrderedJson to_result_json(std::nullptr_t) { return nullptr; }
inline OrderedJson to_result_json(const std::string& value) { return value; }
template <SerializableRecord T>
OrderedJson to_result_json(const T& value) {
  return value.to_json();
}
template <class T>
OrderedJson to_result_json(const std::optional<T>& value) {
  return value ? to_result_json(*value) : OrderedJson(nullptr);
}
template <class T>
OrderedJson to_result_json(const std::vector<T>& values) {
  OrderedJson out = OrderedJson::array();
  for (const auto& v : values) out.push_back(to_result_json(v));
  return out;
}

// ---- Typed commands -------------------------------------------------------------------------

// One argument of a command: its key and its type; std::optional<T> marks an optional argument
// (missing or null decodes as absent).
template <class T>
struct Arg {
  const char* key;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view detail);
std::string missing_key_text(std::string_view command, std::string_view key);

template <class T>
std::expected<T, std::string> decode_argument(const Json& args, const char* key, const std::string& command) {
  auto it = args.find(key);
  if (it == args.end()) {
    if constexpr (IsOptional<T>::value) return T{};
    return std::unexpected(invalid_args_text(key, command, missing_key_text(command, key)));
  }
  auto decoded = decode<T>(*it);
  if (!decoded) return std::unexpected(invalid_args_text(key, command, decoded.error()));
  return std::move(*decoded);
}

namespace detail {

template <class Body, class... T>
std::function<std::expected<BoundBody, std::string>(const Json&)> make_binder(std::string name, Body body,
                                                                             Arg<T>... args) {
  return [name = std::move(name), body = std::move(body), args...](const Json& json) mutable
             -> std::expected<BoundBody, std::string> {
    std::string error;
    // Decode in the declared order; the first failure wins and the rest are skipped.
    [[maybe_unused]] auto decode_one = [&](auto arg, auto* tag) {  // unused by commands without arguments
      using A = std::remove_pointer_t<decltype(tag)>;
      if (!error.empty()) return A{};
      auto decoded = decode_argument<A>(json, arg.key, name);
      if (!decoded) {
        error = decoded.error();
        return A{};
      }
      return std::move(*decoded);
    };
    std::tuple<T...> values{decode_one(args, static_cast<T*>(nullptr))...};
    if (!error.empty()) return std::unexpected(error);
    return BoundBody([body, values = std::move(values)]() mutable -> Outcome {
      auto result = std::apply(body, std::move(values));
      if (!result) return std::unexpected(result.error());
      return to_compact_text(to_result_json(*result));
    });
  };
}

}  // namespace detail

// A command whose body runs on the calling (main) thread. `body` takes the decoded arguments in
// order and returns std::expected<Result, std::string>.
template <class Body, class... T>
Command sync_command(std::string name, Body body, Arg<T>... args) {
  auto bind = detail::make_binder(name, std::move(body), args...);
  return Command{std::move(name), Mode::sync, {}, std::move(bind)};
}

// A command whose body runs as one blocking task on the worker pool.
template <class Body, class... T>
Command async_command(std::string name, std::string task_name, Body body, Arg<T>... args) {
  auto bind = detail::make_binder(name, std::move(body), args...);
  return Command{std::move(name), Mode::async, std::move(task_name), std::move(bind)};
}

}  // namespace velmora::commands
