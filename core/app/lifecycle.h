#pragma once
// The application menu's custom quit item and the once-only controlled quit.

#include <atomic>
#include <functional>
#include <ostream>
#include <string_view>

namespace velmora::app {

inline constexpr std::string_view kControlledQuitId = "velmora-controlled-quit";

// True from the first choice of the quit item on, until the user calls that quit off.
extern std::atomic<bool> CONTROLLED_QUIT_IN_PROGRESS;

// Handles one menu event: only the exact quit id acts, and only the first time. `exit_app` ends
// the application with the given code. Returns whether this call started the quit.
bool handle_menu_event(std::string_view id, std::ostream& out, const std::function<void(int)>& exit_app);

// The user chose to stay when asked before quitting (changes could not be saved): no quit is in
// progress any more, and the next choice of the quit item quits again.
void withdraw_controlled_quit();

}  // namespace velmora::app
