#include "core/platform/web_bridge.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/commands/dispatcher.h"
#include "core/platform/shell_operations.h"

namespace velmora::platform {

namespace {

// One pending reply. WebKit and JSC objects are touched on the main thread only: every answer is
// handed over to the main loop.
class WebReplyResolver final : public commands::Resolver {
 public:
  WebReplyResolver(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~WebReplyResolver() override {
    // Normally consumed by an answer; if not, answer now so the page never waits forever.
    if (reply_) deliver(reply_, context_, false, "The command ended without an answer.");
  }

  void resolve(std::string result_json) override { send(true, std::move(result_json)); }
  void reject(std::string message) override { send(false, std::move(message)); }

 private:
  struct Delivery {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    bool ok;
    std::string text;
  };

  void send(bool ok, std::string text) {
    if (!reply_) return;
    deliver(std::exchange(reply_, nullptr), std::exchange(context_, nullptr), ok, std::move(text));
  }

  static void deliver(WebKitScriptMessageReply* reply, JSCContext* context, bool ok, std::string text) {
    auto* delivery = new Delivery{reply, context, ok, std::move(text)};
    // On the main thread the answer goes out at once, inside the message handler; from a worker it
    // is queued for the main loop, so it never runs on the worker, even while the loop is not
    // running (start-up, quit).
    if (g_thread_self() == main_thread) {
      answer(delivery);
      release(delivery);
      return;
    }
    queue_for_main_loop(delivery);
  }

  // Answers from workers wait in one queue; the main loop is woken once for all the answers that
  // arrive before it runs, not once per answer.
  struct Pending {
    std::mutex mutex;
    std::vector<Delivery*> deliveries;
    bool scheduled = false;
  };

  static Pending& pending() {
    static auto* queue = new Pending();  // never destroyed: a worker may answer during exit
    return *queue;
  }

  static void queue_for_main_loop(Delivery* delivery) {
    Pending& queue = pending();
    {
      std::lock_guard lock(queue.mutex);
      queue.deliveries.push_back(delivery);
      if (queue.scheduled) return;
      queue.scheduled = true;
    }
    g_idle_add_full(G_PRIORITY_DEFAULT, &answer_pending, nullptr, nullptr);
  }

  static gboolean answer_pending(gpointer) {
    Pending& queue = pending();
    std::vector<Delivery*> ready;
    {
      std::lock_guard lock(queue.mutex);
      ready.swap(queue.deliveries);
      queue.scheduled = false;
    }
    for (Delivery* delivery : ready) {
      answer(delivery);
      release(delivery);
    }
    return G_SOURCE_REMOVE;
  }

  static void answer(Delivery* d) {
    if (d->ok) {
      JSCValue* value = jsc_value_new_from_json(d->context, d->text.c_str());
      if (value) {
        webkit_script_message_reply_return_value(d->reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(d->reply, "The command's answer was not valid JSON.");
      }
    } else {
      webkit_script_message_reply_return_error_message(d->reply, d->text.c_str());
    }
  }

  static void release(Delivery* d) {
    webkit_script_message_reply_unref(d->reply);
    g_object_unref(d->context);
    delete d;
  }

 public:
  static inline GThread* main_thread = nullptr;

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

struct BridgeState {
  commands::Dispatcher& dispatcher;
  ShellOperations& shell;
};

// The message as JSON text; no value for something JSON cannot carry (undefined, a function).
std::optional<std::string> message_text(JSCValue* value) {
  if (!value || jsc_value_is_undefined(value)) return std::nullopt;
  char* json = jsc_value_to_json(value, 0);
  if (!json) return std::nullopt;
  std::string text(json);
  g_free(json);
  return text;
}

gboolean on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<BridgeState*>(data);
  auto resolver = std::make_shared<WebReplyResolver>(reply, jsc_value_get_context(value));
  auto text = message_text(value);
  if (!text) {
    resolver->reject("Invalid command message: expected an object {cmd, args}.");
    return TRUE;
  }
  state->dispatcher.dispatch_message(*text, resolver);
  return TRUE;
}

gboolean on_shell(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<BridgeState*>(data);
  WebReplyResolver resolver(reply, jsc_value_get_context(value));
  auto text = message_text(value);
  if (!text) {
    resolver.reject("Invalid shell message: expected {op, args}.");
    return TRUE;
  }
  auto result = state->shell.run_message(*text);
  if (result)
    resolver.resolve(commands::to_compact_text(*result));
  else
    resolver.reject(result.error());
  return TRUE;
}

}  // namespace

void install_web_bridge(WebKitUserContentManager* manager, commands::Dispatcher& dispatcher, ShellOperations& shell) {
  WebReplyResolver::main_thread = g_thread_self();
  auto* state = new BridgeState{dispatcher, shell};
  g_object_set_data_full(G_OBJECT(manager), "velmora-bridge", state,
                         [](gpointer p) { delete static_cast<BridgeState*>(p); });
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "velmora", nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "velmoraShell", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::velmora", G_CALLBACK(on_command), state);
  g_signal_connect(manager, "script-message-with-reply-received::velmoraShell", G_CALLBACK(on_shell), state);
}

}  // namespace velmora::platform
