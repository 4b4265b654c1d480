#include "core/platform/updater_page_events.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace velmora::platform {

namespace {

constexpr const char* kDispatchScript =
    "window.dispatchEvent(new CustomEvent('velmora-shell-event', { detail: JSON.parse(detail) }));";

struct WeakView {
  GWeakRef ref;
  explicit WeakView(WebKitWebView* view) { g_weak_ref_init(&ref, view); }
  ~WeakView() { g_weak_ref_clear(&ref); }
  WeakView(const WeakView&) = delete;
  WeakView& operator=(const WeakView&) = delete;
};

struct Delivery {
  std::shared_ptr<WeakView> view;                  // or
  std::shared_ptr<std::function<GtkWidget*()>> window;
  std::string detail;
};

void on_dispatched(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) g_object_unref(value);
  // A page that is loading or gone cannot take the event; that is not the sender's concern.
  g_clear_error(&error);
}

gboolean deliver(gpointer data) {
  auto* delivery = static_cast<Delivery*>(data);
  WebKitWebView* view = nullptr;
  if (delivery->view) {
    view = static_cast<WebKitWebView*>(g_weak_ref_get(&delivery->view->ref));
  } else if (WebKitWebView* found = find_web_view((*delivery->window)())) {
    view = WEBKIT_WEB_VIEW(g_object_ref(found));
  }
  if (!view) return G_SOURCE_REMOVE;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "detail", "s", delivery->detail.c_str());
  webkit_web_view_call_async_javascript_function(view, kDispatchScript, -1, g_variant_dict_end(&arguments), nullptr,
                                                 nullptr, nullptr, on_dispatched, nullptr);
  g_object_unref(view);
  return G_SOURCE_REMOVE;
}

// Always queued on the main context, never run on the calling thread: a worker may send while the
// main loop is not running (at quit), and then nothing must touch the view or the window.
void post(Delivery* delivery) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, deliver, delivery, [](gpointer data) { delete static_cast<Delivery*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

// Texts that are not UTF-8 (a path in a legacy encoding inside an error) become U+FFFD.
std::string event_text(const commands::OrderedJson& detail) {
  return detail.dump(-1, ' ', false, commands::OrderedJson::error_handler_t::replace);
}

}  // namespace

PageEventSink page_event_sink(WebKitWebView* view) {
  auto weak = std::make_shared<WeakView>(view);
  return [weak](const commands::OrderedJson& detail) { post(new Delivery{weak, nullptr, event_text(detail)}); };
}

PageEventSink window_page_event_sink(std::function<GtkWidget*()> window) {
  auto shared = std::make_shared<std::function<GtkWidget*()>>(std::move(window));
  return [shared](const commands::OrderedJson& detail) { post(new Delivery{nullptr, shared, event_text(detail)}); };
}

WebKitWebView* find_web_view(GtkWidget* widget) {
  if (!widget) return nullptr;
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  WebKitWebView* found = nullptr;
  for (GList* child = children; child && !found; child = child->next) found = find_web_view(GTK_WIDGET(child->data));
  g_list_free(children);
  return found;
}

}  // namespace velmora::platform
