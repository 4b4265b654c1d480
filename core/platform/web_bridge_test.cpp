#include "core/platform/web_bridge.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/commands/dispatcher.h"
#include "core/commands/worker_pool.h"
#include "core/platform/shell_operations.h"

namespace velmora::platform {
namespace {

using commands::Outcome;

// A command whose answer waits until the test lets it go, as a send waits for a silent server.
class Gate {
 public:
  Outcome wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    opened_.wait(lock, [this] { return open_; });
    return std::string("released");
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  int waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  int waiting_ = 0;
};

// A page behind the bridge; what it receives comes back through the "probe" handler.
class BridgePage {
 public:
  explicit BridgePage(Gate& gate)
      : pool_(8), dispatcher_(table(gate), pool_), shell_("1.0.0", {}, platform::ShellHooks{}) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    install_web_bridge(content, dispatcher_, shell_);
    webkit_user_content_manager_register_script_message_handler(content, "probe");
    g_signal_connect(content, "script-message-received::probe", G_CALLBACK(on_probe), this);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_object_unref(content);
    window_ = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view));
    gtk_widget_show_all(window_);
    webkit_web_view_load_html(view, page_html(), "http://127.0.0.1:9/");
  }

  ~BridgePage() { gtk_widget_destroy(window_); }

  template <typename Done>
  bool run_until(Done done) {
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) {
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    return done();
  }

  const std::vector<std::string>& received() const { return received_; }

 private:
  static commands::CommandTable table(Gate& gate) {
    commands::CommandTable t;
    t.add(commands::async_command("hold", "Holding", [&gate]() -> Outcome { return gate.wait(); }));
    return t;
  }

  // The page waits for its answer as the page's bridge client does: when a gathered message comes
  // back empty while the answer is still to come, it sends an empty one to wait again.
  static const char* page_html() {
    return "<!doctype html><body><script>"
           "const probe = (text) => window.webkit.messageHandlers.probe.postMessage(text);"
           "function ask(first, requests) {"
           "  const sent = performance.now();"
           "  window.webkit.messageHandlers.velmoraGathered.postMessage({channel: 'page', first, requests}).then("
           "    (lines) => {"
           "      if (lines !== '') return probe('answer ' + lines);"
           "      probe('empty after ' + Math.round(performance.now() - sent));"
           "      ask(2, '');"
           "    },"
           "    (e) => probe('error ' + e.message));"
           "}"
           "ask(1, JSON.stringify({cmd: 'hold', args: {}}));"
           "</script></body>";
  }

  static void on_probe(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    static_cast<BridgePage*>(data)->received_.emplace_back(text);
    g_free(text);
  }

  commands::WorkerPool pool_;
  commands::Dispatcher dispatcher_;
  ShellOperations shell_;
  GtkWidget* window_ = nullptr;
  std::vector<std::string> received_;
};

class WebBridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

// A message's script context belongs to WebKit, which lets it go once the page has sent nothing for
// ten seconds; an answer made and released in it after that can bring the process down. So a
// gathered message waits for answers a few seconds at most, is answered empty, and the page's next
// message waits on; the answer arrives all the same.
TEST_F(WebBridge, AGatheredMessageWaitsAFewSecondsAtMostForItsAnswers) {
  Gate gate;
  BridgePage page(gate);
  struct OpenAtEnd {
    Gate& gate;
    ~OpenAtEnd() { gate.open(); }  // before the page's workers are joined, also when a check fails
  } open_at_end{gate};
  ASSERT_TRUE(page.run_until([&] { return gate.waiting() == 1; }));
  ASSERT_TRUE(page.run_until([&] { return page.received().size() >= 2; }));
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string& got = page.received()[i];
    ASSERT_EQ(got.rfind("empty after ", 0), 0u) << got;
    const int waited = std::stoi(got.substr(12));
    EXPECT_GE(waited, 3900) << got;
    EXPECT_LT(waited, 9500) << got;  // within WebKit's ten seconds
  }

  gate.open();
  ASSERT_TRUE(page.run_until([&] { return page.received().back().rfind("answer ", 0) == 0; }));
  EXPECT_EQ(page.received().back(), "answer 1 =\"released\"");
  EXPECT_EQ(gate.waiting(), 1);
}

}  // namespace
}  // namespace velmora::platform
