/*
 * Shows the page's script dialogs as GTK message dialogs and hands the user's choice back to
 * WebKit. install_page_dialogs ties a DialogOwner to the view's signal; on_script_dialog builds
 * the dialog from it and returns without waiting. When the user responds, on_response sets the
 * answer on the script dialog and closes it, using the OpenDialog that carries it from one
 * callback to the other.
 */
#include "core/platform/page_dialogs.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velmora::platform {

namespace {

struct DialogOwner {
  GtkWindow* parent;
  std::string title;
};

struct OpenDialog {
  WebKitScriptDialog* script;
  GtkWidget* entry;  // prompt only
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  // Escape and the window's close button give GTK_RESPONSE_DELETE_EVENT, so they count as a
  // refusal.
  const bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(open->script)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(open->script, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // A cancelled prompt answers null: no text is set.
      if (accepted) webkit_script_dialog_prompt_set_text(open->script, gtk_entry_get_text(GTK_ENTRY(open->entry)));
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  // Closing comes after the answer is set, and the unref balances the ref taken in
  // on_script_dialog. The widget is destroyed last because a prompt's entry, read above, belongs
  // to it.
  webkit_script_dialog_close(open->script);
  webkit_script_dialog_unref(open->script);
  delete open;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* script, gpointer data) {
  auto* owner = static_cast<DialogOwner*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
  const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
  // The "%s" format keeps percent signs in the page's message from being read as conversions.
  GtkWidget* dialog = gtk_message_dialog_new(owner->parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                             "%s", webkit_script_dialog_get_message(script));
  gtk_window_set_title(GTK_WINDOW(dialog), owner->title.c_str());
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Stay", GTK_RESPONSE_CANCEL, "_Leave", GTK_RESPONSE_OK, nullptr);
  } else if (alert) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
  } else {
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  GtkWidget* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(script));
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), entry);
  }
  // This reference keeps the script dialog pending after the handler returns; without it WebKit
  // would close it before the user answers.
  auto* open = new OpenDialog{webkit_script_dialog_ref(script), entry};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), open);
  gtk_widget_show_all(dialog);
  // TRUE tells WebKit the dialog is handled, so its own is not shown.
  return TRUE;
}

}  // namespace

void install_page_dialogs(WebKitWebView* view, GtkWindow* parent, const std::string& title) {
  auto* owner = new DialogOwner{parent, title};
  g_signal_connect_data(view, "script-dialog", G_CALLBACK(on_script_dialog), owner,
                        [](gpointer p, GClosure*) { delete static_cast<DialogOwner*>(p); }, GConnectFlags(0));
}

}  // namespace velmora::platform
