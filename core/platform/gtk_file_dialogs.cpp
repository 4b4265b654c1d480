/*
 * Shows GTK's native open and save dialogs and turns the user's choice into path strings. Both
 * methods create a dialog on parent_window, set it up, block in run_accepted and read the file
 * names only after the user accepted, so cancelling gives no value. Owning pointers release the
 * dialog and what GLib allocated on every way out.
 */
#include "core/platform/gtk_file_dialogs.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#ifdef VELMORA_TEST_HOOKS
#include "core/files/answer_file_dialogs.h"
#endif

namespace velmora::platform {
namespace {

// A GtkFileChooserNative is a plain GObject and not a widget, so it is released by dropping the
// reference.
struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
using NativeDialog = std::unique_ptr<GtkFileChooserNative, GObjectUnref>;

// Frees the strings along with the list's nodes.
struct FileListFree {
  void operator()(GSList* list) const { g_slist_free_full(list, g_free); }
};

struct GFree {
  void operator()(gchar* text) const { g_free(text); }
};

// Runs the dialog modally; true when the user accepted.
bool run_accepted(GtkFileChooserNative* dialog) {
  // This spins a nested main loop, so other events are still handled, and callbacks can run,
  // before it returns.
  return gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
}

}  // namespace

GtkFileDialogs::GtkFileDialogs(DialogParent parent) : parent_(std::move(parent)) {}

GtkWindow* GtkFileDialogs::parent_window() const {
  // A given function has the last word: when it returns null, the dialog has no parent and no
  // search follows.
  if (parent_) return parent_();
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* active = nullptr;
  GtkWindow* visible = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    // GTK lists popup windows such as menus here too; neither those nor hidden windows will do as
    // a parent.
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL || !gtk_widget_get_visible(GTK_WIDGET(window)))
      continue;
    if (!active && gtk_window_is_active(window)) active = window;
    if (!visible) visible = window;
  }
  // Only the nodes belong to the caller; the windows stay GTK's.
  g_list_free(windows);
  return active ? active : visible;
}

std::optional<std::vector<std::string>> GtkFileDialogs::pick_files(const std::string& title) {
  NativeDialog dialog(
      gtk_file_chooser_native_new(title.c_str(), parent_window(), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
  auto* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_file_chooser_set_select_multiple(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!run_accepted(dialog.get())) return std::nullopt;

  // File names in the file system's own encoding: the bytes of the paths as they are.
  std::unique_ptr<GSList, FileListFree> names(gtk_file_chooser_get_filenames(chooser));
  std::vector<std::string> paths;
  // The strings are copied, as the list frees its own on return.
  for (GSList* item = names.get(); item != nullptr; item = item->next)
    if (item->data) paths.emplace_back(static_cast<const char*>(item->data));
  return paths;
}

std::optional<std::string> GtkFileDialogs::save_file(const std::string& title, const std::string& proposed_name,
                                                     const files::FileTypeFilter& filter) {
  NativeDialog dialog(
      gtk_file_chooser_native_new(title.c_str(), parent_window(), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
  auto* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // Fills in the name field only, so the file need not exist yet.
  gtk_file_chooser_set_current_name(chooser, proposed_name.c_str());

  GtkFileFilter* file_filter = gtk_file_filter_new();  // floating: the chooser takes it
  gtk_file_filter_set_name(file_filter, filter.name.c_str());
  // Extensions come without their dot: "csv" becomes the pattern "*.csv".
  for (const auto& extension : filter.extensions) gtk_file_filter_add_pattern(file_filter, ("*." + extension).c_str());
  gtk_file_chooser_add_filter(chooser, file_filter);

  if (!run_accepted(dialog.get())) return std::nullopt;
  std::unique_ptr<gchar, GFree> name(gtk_file_chooser_get_filename(chooser));
  if (!name) return std::nullopt;  // a location without a local path
  return std::string(name.get());
}

std::shared_ptr<files::FileDialogs> make_native_file_dialogs(DialogParent parent) {
#ifdef VELMORA_TEST_HOOKS
  // A variable that is set but empty counts as unset and leads to the real dialogs.
  if (const char* answers = std::getenv("VELMORA_TEST_DIALOG_ANSWERS"); answers != nullptr && *answers != '\0')
    return std::make_shared<files::AnswerFileDialogs>(answers, std::cerr);
#endif
  return std::make_shared<GtkFileDialogs>(std::move(parent));
}

}  // namespace velmora::platform
