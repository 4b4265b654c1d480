#pragma once
// The command "release_get_json" (argument "request"), answered on the calling thread.

#include "core/commands/dispatcher.h"

namespace velmora::app {

void register_release_command(commands::CommandTable& table);

}  // namespace velmora::app
