#pragma once
// The channel by which the shell reports to the page what it finishes later (the updater's jobs):
// each event object is dispatched on the page's window as a CustomEvent named
// "velmora-shell-event" whose detail is that object. The object travels as a JSON string argument
// of a fixed script (webkit_web_view_call_async_javascript_function), which parses it: no script
// text is ever built from the event's content. Events of one sender arrive in the order sent;
// events sent while no page is loaded, or after the view is gone, are dropped.

#include <functional>

#include "core/platform/updater_operations.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;

namespace velmora::platform {

inline constexpr const char* kPageEventName = "velmora-shell-event";

// A sink delivering to the page shown in view. Callable from any thread; delivery happens on the
// main thread, from its loop (events sent after the loop has ended are never delivered). Holds the
// view weakly.
PageEventSink page_event_sink(WebKitWebView* view);

// A sink for the web view inside the widget that `window` returns at delivery time (on the main
// thread), so that it can be made before the window exists. Events while it returns null are dropped.
PageEventSink window_page_event_sink(std::function<GtkWidget*()> window);

// The first web view inside widget (the main window holds exactly one), or null.
WebKitWebView* find_web_view(GtkWidget* widget);

}  // namespace velmora::platform
