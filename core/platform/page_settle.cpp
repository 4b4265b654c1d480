#include "core/platform/page_settle.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

#include "core/platform/updater_page_events.h"

namespace velmora::platform {
namespace {

// The page's function may be missing (another page, or the page has not loaded yet) or may
// throw: either way the page has nothing left to finish. What it resolves with is its question
// about unsaved changes, when it has one.
constexpr const char* kSettleScript =
    "if (typeof window.velmoraBeforeQuit !== 'function') return '';"
    "try {"
    "  const unsaved = await window.velmoraBeforeQuit();"
    "  return typeof unsaved === 'string' ? unsaved : '';"
    "} catch (error) { console.error('[Velmora] Saving before quit failed.', error); }"
    "return '';";

struct Settle {
  std::function<void(std::string)> done;
  guint timeout_source = 0;
  bool finished = false;

  void finish(std::string unsaved = {}) {
    if (finished) return;
    finished = true;
    if (timeout_source != 0) g_source_remove(std::exchange(timeout_source, 0));
    // Queued, so `done` never runs inside a WebKit callback or inside settle_page_before_quit.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto call = std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
          (*call)();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>([done = std::move(done), unsaved = std::move(unsaved)] { done(unsaved); }), nullptr);
  }
};

// Shared by the page's answer and the timeout; the last of the two to run frees it.
struct SettleHandle {
  std::shared_ptr<Settle> settle;
};

void on_settled(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SettleHandle> handle(static_cast<SettleHandle*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  std::string unsaved;
  if (value && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    unsaved = text ? text : "";
    g_free(text);
  }
  if (value) g_object_unref(value);
  g_clear_error(&error);
  handle->settle->finish(std::move(unsaved));
}

}  // namespace

void settle_page_before_quit(GtkWidget* window, unsigned timeout_ms, std::function<void(std::string unsaved)> done) {
  auto settle = std::make_shared<Settle>();
  settle->done = std::move(done);
  WebKitWebView* view = window ? find_web_view(window) : nullptr;
  if (!view) {
    settle->finish();
    return;
  }
  settle->timeout_source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, timeout_ms,
      [](gpointer data) -> gboolean {
        auto* handle = static_cast<SettleHandle*>(data);
        handle->settle->timeout_source = 0;
        handle->settle->finish();
        return G_SOURCE_REMOVE;
      },
      new SettleHandle{settle}, [](gpointer data) { delete static_cast<SettleHandle*>(data); });
  webkit_web_view_call_async_javascript_function(view, kSettleScript, -1, nullptr, nullptr, nullptr, nullptr, on_settled,
                                                 new SettleHandle{settle});
}

}  // namespace velmora::platform
