#pragma once
// The production command table: every command whose body exists.

#include <memory>

#include "core/commands/dispatcher.h"

namespace velmora::files {
class FileDialogs;
}

namespace velmora::app {

commands::CommandTable production_command_table(std::shared_ptr<files::FileDialogs> dialogs);

}  // namespace velmora::app
