#pragma once
// The application menu: "Velmora" (About, Hide, Quit Velmora) and "Edit" (Undo, Redo, Cut, Copy,
// Paste, Select All). The custom quit item reports its id to the menu-event handler.

#include <functional>
#include <string_view>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkAccelGroup GtkAccelGroup;
typedef struct _WebKitWebView WebKitWebView;

namespace velmora::platform {

using MenuEventHandler = std::function<void(std::string_view id)>;

GtkWidget* build_app_menu(GtkWindow* window, WebKitWebView* view, GtkAccelGroup* accelerators,
                          MenuEventHandler on_event, const char* product_name, const char* version);

}  // namespace velmora::platform
