#include "core/platform/web_bridge.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/commands/dispatcher.h"
#include "core/commands/gathered.h"
#include "core/platform/shell_operations.h"

namespace velmora::platform {

namespace {

bool on_main_thread();

// A gathered message waits at most this long for answers; then it is answered empty and the page
// sends another. The script context a waiting message's answer is made in is WebKit's, which lets
// it go once the page has sent nothing for ten seconds or more: a message held past that would be
// answered, and its context released last, from here, behind WebKit's back, which can bring the
// process down. While the page waits for answers its messages keep WebKit's context in use.
constexpr gint64 kLongestWait = 4 * G_USEC_PER_SEC;

// The answers of one page's gathered requests (the page names the channel). Main thread only: the
// answers wait here as lines until a gathered message of the page waits to carry them back.
struct Channel {
  struct Waiting {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    gint64 since;  // monotonic time of its arrival
  };
  std::string ready;             // answer lines not yet sent
  std::size_t unanswered = 0;    // requests dispatched and not yet answered
  std::deque<Waiting> waiting;   // gathered messages not yet answered, oldest first
  bool dispatching = false;      // a gathered message is being dispatched: it answers at its end
  std::uint64_t last_used = 0;
};
using ChannelPtr = std::shared_ptr<Channel>;

void answer_waiting(Channel::Waiting waiting, const std::string& lines) {
  JSCValue* value = jsc_value_new_string(waiting.context, lines.c_str());
  webkit_script_message_reply_return_value(waiting.reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(waiting.reply);
  g_object_unref(waiting.context);
}

// Sends the ready answers with the oldest waiting message; once nothing is left to answer, every
// other waiting message is answered empty, so that none stays open without a reason.
void flush(Channel& channel) {
  if (channel.dispatching) return;
  if (!channel.ready.empty() && !channel.waiting.empty()) {
    auto waiting = channel.waiting.front();
    channel.waiting.pop_front();
    answer_waiting(waiting, channel.ready);
    channel.ready.clear();
  }
  if (channel.unanswered == 0) {
    static const std::string nothing;
    while (!channel.waiting.empty()) {
      auto waiting = channel.waiting.front();
      channel.waiting.pop_front();
      answer_waiting(waiting, nothing);
    }
  }
}

void add_answer(Channel& channel, std::uint64_t number, bool ok, const std::string& text) {
  commands::append_answer_line(channel.ready, number, ok, text);
  if (channel.unanswered > 0) --channel.unanswered;
}

// An answer on its way to the main thread: to a single message's reply, or to a gathered request.
struct Delivery {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  ChannelPtr channel;
  std::uint64_t number = 0;
  bool ok = false;
  std::string text;
};

void answer(Delivery* d) {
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

void release(Delivery* d) {
  if (d->reply) webkit_script_message_reply_unref(d->reply);
  if (d->context) g_object_unref(d->context);
  delete d;
}

// Answers from workers wait in one queue; the main loop is woken once for all the answers that
// arrive before it runs, not once per answer, and each page's gathered answers leave together.
struct Pending {
  std::mutex mutex;
  std::vector<Delivery*> deliveries;
  bool scheduled = false;
};

Pending& pending() {
  static auto* queue = new Pending();  // never destroyed: a worker may answer during exit
  return *queue;
}

gboolean answer_pending(gpointer) {
  Pending& queue = pending();
  std::vector<Delivery*> ready;
  {
    std::lock_guard lock(queue.mutex);
    ready.swap(queue.deliveries);
    queue.scheduled = false;
  }
  std::vector<ChannelPtr> touched;
  for (Delivery* delivery : ready) {
    if (delivery->channel) {
      add_answer(*delivery->channel, delivery->number, delivery->ok, delivery->text);
      if (touched.empty() || touched.back() != delivery->channel) touched.push_back(delivery->channel);
    } else {
      answer(delivery);
    }
    release(delivery);
  }
  if (touched.size() > 1) {
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  }
  for (const auto& channel : touched) flush(*channel);
  return G_SOURCE_REMOVE;
}

// A worker's answer is queued for the main loop, so it never runs on the worker, even while the
// loop is not running (start-up, quit).
void queue_for_main_loop(Delivery* delivery) {
  Pending& queue = pending();
  {
    std::lock_guard lock(queue.mutex);
    queue.deliveries.push_back(delivery);
    if (queue.scheduled) return;
    queue.scheduled = true;
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, &answer_pending, nullptr, nullptr);
}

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
  void send(bool ok, std::string text) {
    if (!reply_) return;
    deliver(std::exchange(reply_, nullptr), std::exchange(context_, nullptr), ok, std::move(text));
  }

  static void deliver(WebKitScriptMessageReply* reply, JSCContext* context, bool ok, std::string text) {
    auto* delivery = new Delivery{reply, context, nullptr, 0, ok, std::move(text)};
    // On the main thread the answer goes out at once, inside the message handler.
    if (on_main_thread()) {
      answer(delivery);
      release(delivery);
      return;
    }
    queue_for_main_loop(delivery);
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// Answers one request of a gathered message into its page's channel.
class GatheredResolver final : public commands::Resolver {
 public:
  GatheredResolver(ChannelPtr channel, std::uint64_t number) : channel_(std::move(channel)), number_(number) {}

  ~GatheredResolver() override {
    if (channel_) send(false, "The command ended without an answer.");
  }

  void resolve(std::string result_json) override { send(true, std::move(result_json)); }
  void reject(std::string message) override { send(false, std::move(message)); }

 private:
  void send(bool ok, std::string text) {
    auto channel = std::exchange(channel_, nullptr);
    if (!channel) return;
    if (on_main_thread()) {
      add_answer(*channel, number_, ok, text);
      flush(*channel);  // inside the handler the message's own dispatch flushes at its end
      return;
    }
    queue_for_main_loop(new Delivery{nullptr, nullptr, std::move(channel), number_, ok, std::move(text)});
  }

  ChannelPtr channel_;
  std::uint64_t number_;
};

GThread* main_thread = nullptr;

bool on_main_thread() { return g_thread_self() == main_thread; }

// The pages' channels by name. A page that goes away leaves its channel behind; the least recently
// used ones beyond kKeptChannels are dropped (their waiting messages answered empty).
constexpr std::size_t kKeptChannels = 64;

struct BridgeState {
  commands::Dispatcher& dispatcher;
  ShellOperations& shell;
  std::map<std::string, ChannelPtr, std::less<>> channels;
  std::uint64_t clock = 0;
  guint watch = 0;  // the source of answer_long_waits while it is scheduled
};

ChannelPtr channel_named(BridgeState& state, const std::string& name) {
  auto found = state.channels.find(name);
  if (found == state.channels.end()) {
    if (state.channels.size() >= kKeptChannels) {
      auto oldest = state.channels.begin();
      for (auto it = state.channels.begin(); it != state.channels.end(); ++it)
        if (it->second->last_used < oldest->second->last_used) oldest = it;
      ChannelPtr dropped = oldest->second;
      state.channels.erase(oldest);
      dropped->unanswered = 0;
      flush(*dropped);
    }
    found = state.channels.emplace(name, std::make_shared<Channel>()).first;
  }
  found->second->last_used = ++state.clock;
  return found->second;
}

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

std::optional<std::string> string_property(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::optional<std::string> text;
  if (value && jsc_value_is_string(value)) {
    char* chars = jsc_value_to_string(value);
    if (chars) text.emplace(chars);
    g_free(chars);
  }
  if (value) g_object_unref(value);
  return text;
}

std::optional<double> number_property(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::optional<double> number;
  if (value && jsc_value_is_number(value)) number = jsc_value_to_double(value);
  if (value) g_object_unref(value);
  return number;
}

// Answers empty every gathered message that has waited kLongestWait, oldest first; runs once a
// second while messages wait.
gboolean answer_long_waits(gpointer data) {
  auto* state = static_cast<BridgeState*>(data);
  const gint64 now = g_get_monotonic_time();
  bool still_waiting = false;
  for (auto& [name, channel] : state->channels) {
    while (!channel->waiting.empty() && now - channel->waiting.front().since >= kLongestWait) {
      auto waiting = channel->waiting.front();
      channel->waiting.pop_front();
      answer_waiting(waiting, std::string());
    }
    still_waiting = still_waiting || !channel->waiting.empty();
  }
  if (still_waiting) return G_SOURCE_CONTINUE;
  state->watch = 0;
  return G_SOURCE_REMOVE;
}

void watch_waiting(BridgeState& state) {
  if (state.watch == 0) state.watch = g_timeout_add_seconds(1, &answer_long_waits, &state);
}

// A gathered message {channel, first, requests}: every request is dispatched as a single message
// would be; the message is answered with the answer lines ready when it may carry some.
gboolean on_gathered(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<BridgeState*>(data);
  std::expected<commands::GatheredMessage, std::string> message =
      std::unexpected("Invalid gathered message: expected an object {channel, first, requests}.");
  std::optional<std::string> requests;
  if (value && jsc_value_is_object(value) && !jsc_value_is_array(value)) {
    requests = string_property(value, "requests");
    message = commands::read_gathered(string_property(value, "channel"), number_property(value, "first"),
                                      requests ? std::optional<std::string_view>(*requests) : std::nullopt);
  }
  if (!message) {
    webkit_script_message_reply_return_error_message(reply, message.error().c_str());
    return TRUE;
  }
  ChannelPtr channel = channel_named(*state, message->channel);
  channel->unanswered += message->requests.size();
  channel->dispatching = true;
  commands::dispatch_gathered(state->dispatcher, *message, [&](std::uint64_t number) -> commands::ResolverPtr {
    return std::make_shared<GatheredResolver>(channel, number);
  });
  channel->dispatching = false;
  channel->waiting.push_back({webkit_script_message_reply_ref(reply),
                              JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), g_get_monotonic_time()});
  flush(*channel);
  if (!channel->waiting.empty()) watch_waiting(*state);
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
  main_thread = g_thread_self();
  auto* state = new BridgeState{dispatcher, shell};
  g_object_set_data_full(G_OBJECT(manager), "velmora-bridge", state,
                         [](gpointer p) {
                           auto* state = static_cast<BridgeState*>(p);
                           if (state->watch != 0) g_source_remove(state->watch);
                           delete state;
                         });
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "velmora", nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "velmoraShell", nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "velmoraGathered", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::velmora", G_CALLBACK(on_command), state);
  g_signal_connect(manager, "script-message-with-reply-received::velmoraShell", G_CALLBACK(on_shell), state);
  g_signal_connect(manager, "script-message-with-reply-received::velmoraGathered", G_CALLBACK(on_gathered), state);
}

}  // namespace velmora::platform
