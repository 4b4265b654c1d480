// Runs the real GTK dialogs under Xvfb and answers them the way a user would: the test finds the
// open chooser window, selects files or a folder in it, and presses Accept or Cancel.

#include "core/platform/gtk_file_dialogs.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace velmora::platform {
namespace {

// What the scripted user does with the dialog once it is up; returns false to try again later
// (the chooser loads folders asynchronously).
using UserAction = std::function<bool(GtkWindow* dialog)>;

// Shared by address with the timer that play starts, so it has to stay alive until that timer
// removes itself. done separates an action that ran to its end from a dialog that was cancelled
// when the attempts ran out.
struct Script {
  UserAction action;
  int attempts = 0;
  bool done = false;
};

// Gives null while no chooser is visible, which play takes as a reason to poll again. With several
// visible choosers the last one in the list wins.
GtkWindow* open_chooser_dialog() {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      found = GTK_WINDOW(item->data);
  // Only the links of the list belong to the caller; the windows in it stay GTK's.
  g_list_free(windows);
  return found;
}

// Polls for the dialog and plays the action; gives up (cancelling) after about ten seconds.
void play(Script& script) {
  // Has to be started before the call that opens the dialog: that call returns only after an
  // answer, and the timer gives it from the main loop running in the meantime.
  g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* script = static_cast<Script*>(data);
        GtkWindow* dialog = open_chooser_dialog();
        if (dialog != nullptr && script->action(dialog)) {
          script->done = true;
          return G_SOURCE_REMOVE;
        }
        // The 201st unsuccessful poll ends it, 201 x 50 ms or about 10 s in. Cancelling lets the
        // blocked dialog call return, so the test fails on done instead of hanging.
        if (++script->attempts > 200) {
          if (dialog) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      &script);
}

std::vector<std::string> chosen_names(GtkFileChooser* chooser) {
  std::vector<std::string> names;
  GSList* list = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = list; item != nullptr; item = item->next) names.emplace_back(static_cast<char*>(item->data));
  // The list and its strings are both owned here, and names already holds copies.
  g_slist_free_full(list, g_free);
  return names;
}

class GtkFileDialogsTest : public ::testing::Test {
 protected:
  // The _check variant reports a missing display as false, where gtk_init would end the whole test
  // program.
  static void SetUpTestSuite() { display_ = gtk_init_check(nullptr, nullptr); }

  void SetUp() override {
    // A skip leaves SetUp here, but TearDown still runs, with window_ null and dir_ empty; its two
    // checks exist for that case.
    if (!display_) GTEST_SKIP() << "no display: run under xvfb-run";
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-dialogs-XXXXXX").native();
    // mkdtemp writes the unique name over the XXXXXX in place, so pattern is the real directory
    // only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The first test gives GtkFileDialogs no parent and expects the dialog to be attached to this
    // window, so it must exist and be shown by then.
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(window_);
  }

  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    // With an error code remove_all does not throw, so a failed clean-up cannot fail a test.
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  std::string make_file(const std::string& name) {
    const auto path = dir_ / name;
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before its path is returned.
    std::ofstream(path) << name;
    return path.native();
  }

  static inline bool display_ = false;
  std::filesystem::path dir_;
  GtkWidget* window_ = nullptr;
};

TEST_F(GtkFileDialogsTest, PickReturnsEveryChosenFileAndCancelReturnsNothing) {
  const auto first = make_file("first.pdf");
  const auto second = make_file("second.txt");
  GtkFileDialogs dialogs;

  std::string title;
  bool multiple = false;
  GtkWindow* parent = nullptr;
  Script accept{[&](GtkWindow* dialog) {
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    // The empty title marks the first poll. The properties are read and the folder is set once;
    // later polls only retry the selection.
    if (title.empty()) {
      title = gtk_window_get_title(dialog);
      multiple = gtk_file_chooser_get_select_multiple(chooser);
      parent = gtk_window_get_transient_for(dialog);
      gtk_file_chooser_set_current_folder(chooser, dir_.c_str());
    }
    // Both files of the folder, as a user would select them with Ctrl+A: only possible when the
    // dialog allows several files.
    gtk_file_chooser_select_all(chooser);
    if (chosen_names(chooser).size() != 2) return false;  // the folder is still loading
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return true;
  }};
  play(accept);
  const auto picked = dialogs.pick_files("Add email attachments");
  // Checked before the result: after a timeout the dialog was cancelled, and a bare missing value
  // would hide the reason.
  ASSERT_TRUE(accept.done) << "the dialog never offered both files";
  ASSERT_TRUE(picked.has_value());
  // The order in which the chooser lists files is not part of the contract; sorted, first.pdf
  // comes before second.txt.
  std::vector<std::string> sorted = *picked;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{first, second}));
  EXPECT_EQ(title, "Add email attachments");
  EXPECT_TRUE(multiple);
  EXPECT_EQ(parent, GTK_WINDOW(window_)) << "modal for the application's window";

  Script cancel{[](GtkWindow* dialog) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return true;
  }};
  play(cancel);
  // Cancel has to give no value at all, which differs from a vector without files.
  EXPECT_EQ(dialogs.pick_files("Add email attachments"), std::nullopt);
  EXPECT_TRUE(cancel.done);
}

TEST_F(GtkFileDialogsTest, SaveProposesTheNameWithItsFilterAndReturnsTheChosenPath) {
  // Here the parent comes from a callback, unlike the first test, which leaves the dialogs to find
  // the window themselves.
  GtkFileDialogs dialogs([this] { return GTK_WINDOW(window_); });
  const auto expected = (dir_ / "velmora-analytics-campaigns.csv").native();

  std::string title, proposed, filter_name;
  bool confirms_overwrite = false;
  std::size_t filters = 0;
  Script accept{[&](GtkWindow* dialog) {
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    if (title.empty()) {
      title = gtk_window_get_title(dialog);
      gchar* name = gtk_file_chooser_get_current_name(chooser);
      proposed = name ? name : "";
      g_free(name);
      GSList* list = gtk_file_chooser_list_filters(chooser);
      filters = g_slist_length(list);
      // The name is copied before the list goes. The filters belong to the chooser, so
      // g_slist_free releases the links alone.
      if (list) filter_name = gtk_file_filter_get_name(GTK_FILE_FILTER(list->data));
      g_slist_free(list);
      confirms_overwrite = gtk_file_chooser_get_do_overwrite_confirmation(chooser);
      gtk_file_chooser_set_current_folder(chooser, dir_.c_str());
    }
    // This path joins the current folder and the proposed name, so it equals expected only once
    // the switch to dir_ has taken effect. Nothing has that name in the new directory, so there is
    // no overwrite to confirm.
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    const bool ready = chosen != nullptr && expected == chosen;
    g_free(chosen);
    if (!ready) return false;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return true;
  }};
  play(accept);
  const auto saved = dialogs.save_file("Export Velmora analytics", "velmora-analytics-campaigns.csv",
                                       files::FileTypeFilter{"CSV report", {"csv"}});
  ASSERT_TRUE(accept.done) << "the dialog never pointed at the test folder";
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(title, "Export Velmora analytics");
  EXPECT_EQ(proposed, "velmora-analytics-campaigns.csv");
  EXPECT_EQ(filters, 1u);
  EXPECT_EQ(filter_name, "CSV report");
  EXPECT_TRUE(confirms_overwrite);

  Script cancel{[](GtkWindow* dialog) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return true;
  }};
  play(cancel);
  EXPECT_EQ(dialogs.save_file("Export Velmora analytics", "x.csv", files::FileTypeFilter{"CSV report", {"csv"}}),
            std::nullopt);
  EXPECT_TRUE(cancel.done);
}

// Stands outside the fixture, so it is not skipped when there is no display.
TEST(NativeFileDialogsTest, TestBuildsAnswerFromTheFileNamedInTheEnvironment) {
#ifdef VELMORA_TEST_HOOKS
  const auto answers = std::filesystem::temp_directory_path() / "velmora-dialog-answers-test.jsonl";
  // One JSON value per line, in the order of the calls below: the array answers pick_files, the
  // string answers save_file.
  std::ofstream(answers) << "[\"/tmp/x.pdf\"]\n\"/tmp/y.csv\"\n";
  ::setenv("VELMORA_TEST_DIALOG_ANSWERS", answers.c_str(), 1);
  // The variable is unset straight after this call, yet the answers are expected later, so the
  // factory has to read the variable while it builds the object.
  auto dialogs = make_native_file_dialogs();
  ::unsetenv("VELMORA_TEST_DIALOG_ANSWERS");
  EXPECT_EQ(dialogs->pick_files("Add email attachments"), (std::vector<std::string>{"/tmp/x.pdf"}));
  EXPECT_EQ(dialogs->save_file("Export Velmora analytics", "a.csv", {"CSV report", {"csv"}}), "/tmp/y.csv");
  std::filesystem::remove(answers);
#endif
  ::unsetenv("VELMORA_TEST_DIALOG_ANSWERS");
  // Without the variable the factory must choose the real GTK dialogs, even in a build with the
  // test hooks.
  EXPECT_NE(dynamic_cast<GtkFileDialogs*>(make_native_file_dialogs().get()), nullptr);
}

}  // namespace
}  // namespace velmora::platform
