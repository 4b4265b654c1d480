#pragma once
// The page's alert, confirm and prompt (and the leave-page question) as the application's own
// dialogs: a GTK message dialog titled with the product name, modal to the main window. Each is
// answered asynchronously, so the window's loop (and a quit by signal) keeps running while it shows.

#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;

namespace velmora::platform {

void install_page_dialogs(WebKitWebView* view, GtkWindow* parent, const std::string& title);

}  // namespace velmora::platform
