// The question before quitting with unsaved changes, shown for real under Xvfb and answered the
// way a user would: a button, the Enter key, or closing the dialog.

#include "core/platform/quit_question.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {
namespace {

// Finds the dialog among GTK's toplevel windows, as the code under test never hands it out. Null
// means none is visible, which the test also uses to see that a dialog has gone. Only the list is
// freed; the windows still belong to GTK.
GtkWindow* open_question() {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next)
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) found = GTK_WINDOW(item->data);
  g_list_free(windows);
  return found;
}

// The labels keep their mnemonic underscores, so they compare directly with kStayLabel and
// kQuitAnywayLabel, and their order is that of the action area.
std::vector<std::string> button_labels(GtkWindow* dialog) {
  std::vector<std::string> labels;
  GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(dialog));
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* item = children; item != nullptr; item = item->next)
    if (GTK_IS_BUTTON(item->data)) labels.emplace_back(gtk_button_get_label(GTK_BUTTON(item->data)));
  g_list_free(children);
  return labels;
}

// Returns null when no button carries exactly this label, underscore included.
GtkWidget* button_labelled(GtkWindow* dialog, const char* label) {
  GtkWidget* found = nullptr;
  GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(dialog));
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* item = children; item != nullptr; item = item->next)
    if (GTK_IS_BUTTON(item->data) && std::string(gtk_button_get_label(GTK_BUTTON(item->data))) == label)
      found = GTK_WIDGET(item->data);
  g_list_free(children);
  return found;
}

std::string primary_text(GtkWindow* dialog) {
  gchar* text = nullptr;
  // g_object_get returns a copy of the string, which must be freed here.
  g_object_get(dialog, "text", &text, nullptr);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

// Turns the main loop without blocking, so the deadline is checked even when no event comes. The
// clock counts microseconds: 10000 ms becomes 10,000,000.
bool run_until(const std::function<bool()>& done, int ms = 10000) {
  const gint64 deadline = g_get_monotonic_time() + ms * 1000;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  return done();
}

class QuitQuestionTest : public ::testing::Test {
 protected:
  // Unlike gtk_init, gtk_init_check returns false without a display instead of ending the process,
  // so the tests can be skipped.
  static void SetUpTestSuite() { display_ = gtk_init_check(nullptr, nullptr); }
  void SetUp() override {
    // The skip leaves SetUp before a window is made, but TearDown still runs, hence its null
    // check.
    if (!display_) GTEST_SKIP() << "no display: run under xvfb-run";
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(window_);
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
  }
  static bool display_;
  GtkWidget* window_ = nullptr;
};
bool QuitQuestionTest::display_ = false;

TEST_F(QuitQuestionTest, AsksOverTheWindowWithThePagesTextAndQuitsOnlyOnQuitAnyway) {
  struct Case {
    const char* name;
    std::function<void(GtkWindow*)> user;
    bool quits;
  };
  const Case cases[] = {
      {"Quit Anyway", [](GtkWindow* dialog) { gtk_button_clicked(GTK_BUTTON(button_labelled(dialog, kQuitAnywayLabel))); }, true},
      {"Stay", [](GtkWindow* dialog) { gtk_button_clicked(GTK_BUTTON(button_labelled(dialog, kStayLabel))); }, false},
      {"the default answer (Enter)", [](GtkWindow* dialog) { gtk_window_activate_default(dialog); }, false},
      {"closing the dialog", [](GtkWindow* dialog) { gtk_window_close(dialog); }, false},
  };
  const std::string message = "Velmora could not save your contacts: there is not enough free space.\n\nIf you quit now, these changes are lost.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ask = make_quit_question([this] { return GTK_WINDOW(window_); }, "Velmora");
    std::vector<bool> answers;
    ask(message, [&](bool quit) { answers.push_back(quit); });
    // The answer must not come from within ask itself.
    EXPECT_TRUE(answers.empty());  // answered later, by the user
    // Stops the test here if no dialog appears, since the lines below use the pointer.
    ASSERT_TRUE(run_until([] { return open_question() != nullptr; }));
    GtkWindow* dialog = open_question();
    EXPECT_EQ(primary_text(dialog), message);
    EXPECT_STREQ(gtk_window_get_title(dialog), "Velmora");
    EXPECT_EQ(gtk_window_get_transient_for(dialog), GTK_WINDOW(window_));
    EXPECT_TRUE(gtk_window_get_modal(dialog));
    EXPECT_EQ(button_labels(dialog), (std::vector<std::string>{kStayLabel, kQuitAnywayLabel}));
    c.user(dialog);
    // Waits for the dialog to go as well as for the answer, so that the next case cannot pick up
    // this one's dialog.
    ASSERT_TRUE(run_until([&] { return !answers.empty() && open_question() == nullptr; }));
    // Comparing the whole vector also checks that the answer came just once: {true, true} would
    // not equal {true}.
    EXPECT_EQ(answers, std::vector<bool>{c.quits});
  }
}

}  // namespace
}  // namespace velmora::platform
