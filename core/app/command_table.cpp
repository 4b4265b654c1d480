#include "core/app/command_table.h"

#include "core/app/release_command.h"

namespace velmora::app {

commands::CommandTable production_command_table() {
  commands::CommandTable table;
  register_release_command(table);
  return table;
}

}  // namespace velmora::app
