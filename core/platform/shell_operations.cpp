/*
 * Routes a named operation from the interface layer to a stored value, a system query or one of
 * the hooks given at construction. run_message parses the JSON text and checks its shape, then
 * hands op and args to run, which compares the name against the known operations in turn. Refusals
 * come back as error text in the std::expected, so the caller has one path for both outcomes. The
 * optional hooks are tested before use, and an unset one turns its operation into a refusal.
 */
#include "core/platform/shell_operations.h"

#include <algorithm>

#include "core/commands/decode.h"
#include "core/platform/disk_space.h"
#include "core/platform/machine_arch.h"
#include "core/platform/url_scheme.h"

namespace velmora::platform {

std::string os_name() { return "linux"; }

// The returned hook owns its copy of the path and asks for the disk space anew on each call,
// ignoring its arguments, so it can outlive the caller's string and its figures are current.
ShellOperationHook data_folder_space_operation(std::string data_folder) {
  return [data_folder = std::move(data_folder)](const commands::Json&) -> std::expected<commands::OrderedJson, std::string> {
    auto space = disk_space(data_folder);
    if (!space) return std::unexpected("Velmora could not look at the disk of " + data_folder + ": " + space.error());
    commands::OrderedJson answer = commands::OrderedJson::object();
    answer["path"] = data_folder;
    answer["availableBytes"] = space->available_bytes;
    answer["totalBytes"] = space->total_bytes;
    return answer;
  };
}

ShellOperations::ShellOperations(std::string version, std::vector<std::string> allowed_schemes, ShellHooks hooks)
    : version_(std::move(version)), allowed_schemes_(std::move(allowed_schemes)), hooks_(std::move(hooks)) {}

std::expected<commands::OrderedJson, std::string> ShellOperations::run(std::string_view op,
                                                                      const commands::Json& args) {
  using commands::OrderedJson;
  // Null stands for "no arguments". Arrays and plain values end here, so the branches below only
  // have to tell null from an object.
  if (!args.is_null() && !args.is_object()) return std::unexpected("Shell operation arguments must be an object.");
  if (op == "app_version") return OrderedJson(version_);
  if (op == "platform_info") {
    OrderedJson info = OrderedJson::object();
    info["os"] = os_name();
    info["arch"] = machine_arch();
    return info;
  }
  if (op == "open_url") {
    // A null args has no members to search, hence the end() fallback. The checks then run in
    // order: it is dereferenced only once it is known to point at a member.
    auto it = args.is_object() ? args.find("url") : args.end();
    if (!args.is_object() || it == args.end() || !it->is_string())
      return std::unexpected("The URL to open is missing.");
    const auto url = it->get<std::string>();
    const auto scheme = url_scheme(url);
    if (std::find(allowed_schemes_.begin(), allowed_schemes_.end(), scheme) == allowed_schemes_.end())
      return std::unexpected("Opening this kind of link is not allowed: " + (scheme.empty() ? url : scheme + ":"));
    if (auto opened = hooks_.open_url(url); !opened) return std::unexpected(opened.error());
    return OrderedJson(nullptr);
  }
  if (op == "exit") {
    int code = 0;
    if (args.is_object() && args.contains("code")) {
      const auto& value = args["code"];
      // Without a "code" the exit code is 0. A JSON number written as 3.0 is a floating-point
      // value and is refused too.
      if (!value.is_number_integer()) return std::unexpected("The exit code must be an integer.");
      code = value.get<int>();
    }
    hooks_.exit_app(code);
    return OrderedJson(nullptr);
  }
  if (op == "relaunch") {
    hooks_.relaunch();
    return OrderedJson(nullptr);
  }
  if (op == "data_folder_space") {
    if (!hooks_.data_folder_space) return std::unexpected("The data folder is not known to this shell.");
    return hooks_.data_folder_space(args);
  }
  if (op == "updater_check" || op == "updater_download_and_install") {
    const auto& hook = op == "updater_check" ? hooks_.updater_check : hooks_.updater_download_and_install;
    if (!hook) return std::unexpected("The updater is not available in this build.");
    // The updater hooks get an empty object in place of null, so they need not handle the null
    // case.
    static const commands::Json no_arguments = commands::Json::object();
    return hook(args.is_null() ? no_arguments : args);
  }
  return std::unexpected("Unknown shell operation: " + std::string(op));
}

std::expected<commands::OrderedJson, std::string> ShellOperations::run_message(std::string_view message_json) {
  auto message = commands::parse_json_strict(message_json);
  if (!message) return std::unexpected("Invalid shell message: " + message.error().text);
  // The order matters: is_object() comes first, so "[]" is refused before a member is looked up.
  if (!message->is_object() || !message->contains("op") || !(*message)["op"].is_string())
    return std::unexpected("Invalid shell message: expected {op, args}.");
  // A default-constructed Json is null, so {"op":"relaunch"} runs as an operation without
  // arguments.
  static const commands::Json none;
  auto args = message->find("args");
  return run((*message)["op"].get<std::string>(), args == message->end() ? none : *args);
}

}  // namespace velmora::platform
