/*
 * Registers a synchronous command whose "request" argument is decoded to a ReleaseHttpRequest and
 * passed to release_get_json.
 */
#include "core/app/release_command.h"

#include "core/app/release_request.h"

namespace velmora::app {

void register_release_command(commands::CommandTable& table) {
  table.add(commands::sync_command(
      "release_get_json", [](ReleaseHttpRequest request) { return release_get_json(request); },
      commands::Arg<ReleaseHttpRequest>{"request"}));
}

}  // namespace velmora::app
