#include "core/platform/page_settle.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

#include "core/platform/updater_page_events.h"

namespace velmora::platform {
namespace {

// The page's function may be missing (another page, or the page has not loaded yet) or may
// throw: either way the page has nothing left to finish.
constexpr const char* kSettleScript =
    "if (typeof window.velmoraBeforeQuit !== 'function') return false;"
    "try { await window.velmoraBeforeQuit(); } catch (error) { console.error('[Velmora] Saving before quit failed.', error); }"
    "return true;";

struct Settle {
  std::function<void()> done;
  guint timeout_source = 0;
  bool finished = false;

  void finish() {
    if (finished) return;
    finished = true;
    if (timeout_source != 0) g_source_remove(std::exchange(timeout_source, 0));
    // Queued, so `done` never runs inside a WebKit callback or inside settle_page_before_quit.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto callback = std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
          (*callback)();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(done)), nullptr);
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
  if (value) g_object_unref(value);
  g_clear_error(&error);
  handle->settle->finish();
}

}  // namespace

void settle_page_before_quit(GtkWidget* window, unsigned timeout_ms, std::function<void()> done) {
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
