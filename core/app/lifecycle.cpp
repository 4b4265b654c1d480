/*
 * Lets the menu's quit item start one exit, then ignores it until the quit is withdrawn.
 */
#include "core/app/lifecycle.h"

namespace velmora::app {

std::atomic<bool> CONTROLLED_QUIT_IN_PROGRESS{false};

bool handle_menu_event(std::string_view id, std::ostream& out, const std::function<void(int)>& exit_app) {
  if (id != kControlledQuitId) return false;
  // Setting the flag and reading its old value are one atomic step, so of two simultaneous calls
  // just one sees false and goes on.
  if (CONTROLLED_QUIT_IN_PROGRESS.exchange(true, std::memory_order_seq_cst)) return false;
  out << "[Velmora Lifecycle] Controlled application quit requested.\n" << std::flush;
  exit_app(0);
  return true;
}

void withdraw_controlled_quit() { CONTROLLED_QUIT_IN_PROGRESS.store(false, std::memory_order_seq_cst); }

}  // namespace velmora::app
