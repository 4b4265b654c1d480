#pragma once
// The question asked before quitting when the page reports changes it could not save: quit
// anyway (they are lost) or stay (the window keeps them and goes on trying to save them). It is
// the application's own message dialog, like the page's dialogs (page_dialogs.h): titled with the
// product name, modal to the main window, answered asynchronously so the loop keeps running.

#include <functional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace velmora::platform {

// Called once with the user's choice: true to quit anyway, false to stay.
using QuitAnswer = std::function<void(bool quit)>;
// Asks with the page's text; the answer comes later, on the main thread.
using QuitQuestion = std::function<void(const std::string& message, QuitAnswer answer)>;

// The dialog's buttons. Staying is the default: Enter, Escape and closing the dialog keep the
// changes.
inline constexpr const char* kStayLabel = "_Stay";
inline constexpr const char* kQuitAnywayLabel = "_Quit Anyway";

// The question as a GTK message dialog over `parent()` (null: no parent). A build with the test
// hooks answers from the file named by VELMORA_TEST_QUIT_ANSWERS instead, when that variable is
// set: one word per line, "quit" or "stay", used in order, one per question (the file is read
// again at each question); each question and the answer used are appended as one JSON line,
// {"question": …, "answer": "quit" | "stay"}, to the same path with ".log" added. A missing answer
// stays. Other builds never read the variable.
QuitQuestion make_quit_question(std::function<GtkWindow*()> parent, std::string title);

}  // namespace velmora::platform
