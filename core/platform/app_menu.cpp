/*
 * Builds the window's menu bar and routes its items to GTK, the web view or the caller's event
 * handler. One heap-allocated state object is the data pointer of every item's activate signal and
 * belongs to the bar, so the callbacks can use it while the bar exists. The window and the web
 * view are only borrowed and must stay alive as long as an item can be activated. Quit is merely
 * reported to the handler; nothing here ends the application.
 */
#include "core/platform/app_menu.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "core/app/lifecycle.h"

namespace velmora::platform {

namespace {

struct MenuState {
  GtkWindow* window;
  WebKitWebView* view;
  MenuEventHandler on_event;
  std::string product_name;
  std::string version;
};

// The menu takes over the new item, so the returned pointer is borrowed. Without an accelerator
// group, or with key 0, the item gets no shortcut.
GtkWidget* add_item(GtkWidget* menu, const char* label, GCallback callback, gpointer data,
                    GtkAccelGroup* accelerators = nullptr, guint key = 0,
                    GdkModifierType mods = GdkModifierType(0)) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  g_signal_connect(item, "activate", callback, data);
  if (accelerators && key) gtk_widget_add_accelerator(item, "activate", accelerators, key, mods, GTK_ACCEL_VISIBLE);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

void add_separator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

void on_about(GtkMenuItem*, gpointer data) {
  auto* state = static_cast<MenuState*>(data);
  // The closing null ends GTK's property list, and the temporary title string lives until the call
  // returns.
  gtk_show_about_dialog(state->window, "program-name", state->product_name.c_str(), "version",
                        state->version.c_str(), "title", ("About " + state->product_name).c_str(), nullptr);
}

void on_hide(GtkMenuItem*, gpointer data) { gtk_window_iconify(static_cast<MenuState*>(data)->window); }

void on_quit(GtkMenuItem*, gpointer data) { static_cast<MenuState*>(data)->on_event(app::kControlledQuitId); }

// The command is a template argument because the signal's single data pointer already carries the
// state. Each command thus gets its own plain function.
template <const char* Command>
void on_edit(GtkMenuItem*, gpointer data) {
  webkit_web_view_execute_editing_command(static_cast<MenuState*>(data)->view, Command);
}

// These are arrays with static storage because a string literal cannot be a template argument.
constexpr char kUndo[] = WEBKIT_EDITING_COMMAND_UNDO;
constexpr char kRedo[] = WEBKIT_EDITING_COMMAND_REDO;
constexpr char kCut[] = WEBKIT_EDITING_COMMAND_CUT;
constexpr char kCopy[] = WEBKIT_EDITING_COMMAND_COPY;
constexpr char kPaste[] = WEBKIT_EDITING_COMMAND_PASTE;
constexpr char kSelectAll[] = WEBKIT_EDITING_COMMAND_SELECT_ALL;

}  // namespace

GtkWidget* build_app_menu(GtkWindow* window, WebKitWebView* view, GtkAccelGroup* accelerators,
                          MenuEventHandler on_event, const char* product_name, const char* version) {
  // Both names are copied into strings, so they must not be null but need not outlive this call.
  auto* state = new MenuState{window, view, std::move(on_event), product_name, version};
  GtkWidget* bar = gtk_menu_bar_new();
  // From here the bar owns the state and deletes it when it is destroyed itself.
  g_object_set_data_full(G_OBJECT(bar), "velmora-menu", state, [](gpointer p) { delete static_cast<MenuState*>(p); });

  GtkWidget* app_menu = gtk_menu_new();
  add_item(app_menu, ("_About " + state->product_name).c_str(), G_CALLBACK(on_about), state);
  add_separator(app_menu);
  add_item(app_menu, "_Hide", G_CALLBACK(on_hide), state, accelerators, GDK_KEY_h, GDK_CONTROL_MASK);
  add_separator(app_menu);
  GtkWidget* quit = add_item(app_menu, ("_Quit " + state->product_name).c_str(), G_CALLBACK(on_quit), state,
                             accelerators, GDK_KEY_q, GDK_CONTROL_MASK);
  // The widget name is the same id that on_quit reports. The temporary string provides a
  // terminated copy, which GTK duplicates.
  gtk_widget_set_name(quit, std::string(app::kControlledQuitId).c_str());
  GtkWidget* app_root = gtk_menu_item_new_with_mnemonic(("_" + state->product_name).c_str());
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(app_root), app_menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), app_root);

  // The web view handles the editing keys (Ctrl+Z, Ctrl+X, ...) itself; binding them here too
  // would take them from text fields.
  GtkWidget* edit_menu = gtk_menu_new();
  add_item(edit_menu, "_Undo", G_CALLBACK(on_edit<kUndo>), state);
  add_item(edit_menu, "_Redo", G_CALLBACK(on_edit<kRedo>), state);
  add_separator(edit_menu);
  add_item(edit_menu, "Cu_t", G_CALLBACK(on_edit<kCut>), state);
  add_item(edit_menu, "_Copy", G_CALLBACK(on_edit<kCopy>), state);
  add_item(edit_menu, "_Paste", G_CALLBACK(on_edit<kPaste>), state);
  add_item(edit_menu, "Select _All", G_CALLBACK(on_edit<kSelectAll>), state);
  GtkWidget* edit_root = gtk_menu_item_new_with_mnemonic("_Edit");
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(edit_root), edit_menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), edit_root);
  // The bar is returned with a floating reference, which the container it is added to takes over.
  return bar;
}

}  // namespace velmora::platform
