#pragma once
// The page's last word before the application quits: its stores may still be writing what the
// user just did (a large import takes a moment to serialise), and the web view's processes end
// with the application.

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace velmora::platform {

// The most the application waits for the page at quit.
inline constexpr unsigned kPageSettleTimeoutMs = 5000;

// Calls the page's `velmoraBeforeQuit()` (when it defines one) and runs `done` once the promise
// it returns has settled, the page could not be asked, or `timeout_ms` have passed, whichever
// comes first. `done` runs exactly once, on the main thread, never from within this call. It is
// given the text the promise resolved with when that is a non-empty string: the page's question
// about changes it could not save (see quit_question.h); otherwise an empty text.
void settle_page_before_quit(GtkWidget* window, unsigned timeout_ms, std::function<void(std::string unsaved)> done);

}  // namespace velmora::platform
