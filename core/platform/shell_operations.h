#pragma once
// The shell's own operations for the interface layer, reached through the "velmoraShell" message
// handler as {op, args}: the application version, the OS and architecture, opening a URL with
// the system, exit and relaunch, the updater, and the room left where the data is kept. Kept
// apart from the command table.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/json.h"

namespace velmora::platform {

// An operation answered by a hook with its JSON value or an error text.
using ShellOperationHook = std::function<std::expected<commands::OrderedJson, std::string>(const commands::Json& args)>;

struct ShellHooks {
  std::function<std::expected<void, std::string>(const std::string& url)> open_url;
  std::function<void(int code)> exit_app;
  std::function<void()> relaunch;
  // The updater (see updater_operations.h): "updater_check" and "updater_download_and_install"
  // answer {"job": id} at once and report through page events. Unset: the operations are refused.
  ShellOperationHook updater_check;
  ShellOperationHook updater_download_and_install;
  // "data_folder_space": where the application keeps its data and the room left on that disk
  // (see data_folder_space_operation). Unset: the operation is refused.
  ShellOperationHook data_folder_space;
};

class ShellOperations {
 public:
  ShellOperations(std::string version, std::vector<std::string> allowed_schemes, ShellHooks hooks);

  // Runs one operation; the answer is its JSON value or an error text.
  std::expected<commands::OrderedJson, std::string> run(std::string_view op, const commands::Json& args);

  // Takes one message, the JSON text of {op, args}.
  std::expected<commands::OrderedJson, std::string> run_message(std::string_view message_json);

 private:
  std::string version_;
  std::vector<std::string> allowed_schemes_;
  ShellHooks hooks_;
};

// Answers {"path", "availableBytes", "totalBytes"} for `data_folder`, or the system's error.
ShellOperationHook data_folder_space_operation(std::string data_folder);

// The operating system as the shell reports it ("linux"); the architecture it reports is
// machine_arch() of core/platform/machine_arch.h.
std::string os_name();

}  // namespace velmora::platform
