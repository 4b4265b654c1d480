#pragma once
// The production command table: every command whose body exists.

#include <filesystem>
#include <memory>

#include "core/commands/dispatcher.h"

namespace velmora::files {
class FileDialogs;
}

namespace velmora::app {

// `data_dir`: the application's data directory, where the commands keep their files.
commands::CommandTable production_command_table(std::shared_ptr<files::FileDialogs> dialogs,
                                                const std::filesystem::path& data_dir);

}  // namespace velmora::app
