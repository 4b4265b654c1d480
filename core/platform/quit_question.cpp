/*
 * Builds the function that asks whether to quit despite unsaved changes. make_quit_question
 * chooses the way of asking once, when it is called: the GTK dialog or, in test builds with the
 * variable set, an AnswerFile. Both answer later from the main loop, the dialog through
 * on_response and the file through an idle callback.
 */
#include "core/platform/quit_question.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>

#include "core/commands/json.h"

namespace velmora::platform {
namespace {

struct OpenQuestion {
  QuitAnswer answer;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  // Takes ownership, so the question is freed after its answer has run. The dialog is destroyed
  // first, so it is already gone when the answer callback acts.
  std::unique_ptr<OpenQuestion> open(static_cast<OpenQuestion*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  open->answer(response == GTK_RESPONSE_ACCEPT);
}

void ask_with_dialog(GtkWindow* parent, const std::string& title, const std::string& message, QuitAnswer answer) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // Escape and the window's close button answer GTK_RESPONSE_DELETE_EVENT: staying, like "Stay".
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), kStayLabel, GTK_RESPONSE_REJECT, kQuitAnywayLabel, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new OpenQuestion{std::move(answer)});
  gtk_widget_show_all(dialog);
}

#ifdef VELMORA_TEST_HOOKS
// The test builds' answers: the next unused word of the answers file, "stay" when there is none.
class AnswerFile {
 public:
  explicit AnswerFile(std::string path) : path_(std::move(path)) {}

  void ask(const std::string& message, const QuitAnswer& answer) {
    // Counts questions, not lines found: a question that gets no word still uses up its index.
    const std::size_t index = used_++;
    std::string word = "stay";
    std::ifstream file(path_);
    std::string line;
    for (std::size_t seen = 0; std::getline(file, line);) {
      const auto start = line.find_first_not_of(" \t\r");
      // Blank lines take no index: with the lines "quit", "" and "stay", index 1 gives "stay".
      if (start == std::string::npos) continue;
      if (seen++ != index) continue;
      // Trims both ends: for "  quit\r" start is 2 and the last kept character is at 5, so the
      // length is 5 + 1 - 2 = 4.
      word = line.substr(start, line.find_last_not_of(" \t\r") + 1 - start);
      break;
    }
    // Any word other than exactly "quit" stays, and the log then records "stay", not the word
    // read.
    const bool quit = word == "quit";
    std::ofstream log(path_ + ".log", std::ios::app);
    log << commands::to_compact_text(commands::OrderedJson{{"question", message}, {"answer", quit ? "quit" : "stay"}}) << '\n';
    // Closed before the answer is queued, so the log line is written out by the time the answer
    // runs.
    log.close();
    // Answered later, as the dialog would be, never from within the question.
    auto* pending = new std::pair<QuitAnswer, bool>(answer, quit);
    g_idle_add(
        [](gpointer data) -> gboolean {
          std::unique_ptr<std::pair<QuitAnswer, bool>> pending(static_cast<std::pair<QuitAnswer, bool>*>(data));
          pending->first(pending->second);
          return G_SOURCE_REMOVE;
        },
        pending);
  }

 private:
  std::string path_;
  std::size_t used_ = 0;
};
#endif

}  // namespace

QuitQuestion make_quit_question(std::function<GtkWindow*()> parent, std::string title) {
#ifdef VELMORA_TEST_HOOKS
  if (const char* answers = std::getenv("VELMORA_TEST_QUIT_ANSWERS"); answers != nullptr && *answers != '\0') {
    // Shared because std::function may be copied, and the copies must go on using one count of
    // used answers.
    auto file = std::make_shared<AnswerFile>(answers);
    return [file](const std::string& message, QuitAnswer answer) { file->ask(message, answer); };
  }
#endif
  return [parent = std::move(parent), title = std::move(title)](const std::string& message, QuitAnswer answer) {
    // The parent is looked up at each question, not when the function is made.
    ask_with_dialog(parent ? parent() : nullptr, title, message, std::move(answer));
  };
}

}  // namespace velmora::platform
