#pragma once
// The production command table: every command whose body exists.

#include "core/commands/dispatcher.h"

namespace velmora::app {

commands::CommandTable production_command_table();

}  // namespace velmora::app
