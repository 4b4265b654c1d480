/*
 * Runs the page event sinks and the wait before quitting against a real WebKit view in an
 * offscreen window. The tests pump the default main context themselves, so a queued event moves
 * only while run_until or a manual loop turns it. A delivered event reaches the page's injected
 * listener, which posts it back as JSON text to the probe handler, and the fixture collects it in
 * received_. The quit tests reuse the fixture, install a function in the page by script, and count
 * how often the completion callback is called.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <thread>
#include <vector>

#include "core/commands/json.h"
#include "core/platform/page_settle.h"
#include "core/platform/updater_page_events.h"

namespace velmora::platform {
namespace {

using commands::Json;
using commands::OrderedJson;

// A page under a strict content-security policy whose listener hands every shell event back to
// the test through a message handler.
class PageFixture {
 public:
  // Blocks until the load has finished or run_until gives up, so tests check loaded() before
  // relying on the page. The signal handlers keep a raw pointer to this object.
  PageFixture() {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "probe");
    g_signal_connect(content, "script-message-received::probe", G_CALLBACK(on_probe), this);
    // Injected at document start, so the listener is in place before the page can receive an
    // event. JSON.stringify writes a NUL as an escape, so the text survives being read as a C
    // string.
    WebKitUserScript* listener = webkit_user_script_new(
        "window.addEventListener('velmora-shell-event', (event) =>"
        "  window.webkit.messageHandlers.probe.postMessage(JSON.stringify(event.detail)));",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, listener);
    webkit_user_script_unref(listener);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_object_unref(content);
    window_ = gtk_offscreen_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // The label comes before the view, so find_web_view must descend window, box, pass a child
    // that is no container, and go on to its sibling.
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new("menu"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
    gtk_widget_show_all(window_);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    // The policy forbids inline scripts and eval in the page, so an event that arrives did not
    // depend on either.
    webkit_web_view_load_html(view,
                              "<!doctype html><html><head><meta http-equiv=\"Content-Security-Policy\" "
                              "content=\"default-src 'none'; script-src 'self'\"></head><body>page</body></html>",
                              "http://127.0.0.1:9/");
    run_until([this] { return loaded_; });
  }

  ~PageFixture() {
    if (window_) gtk_widget_destroy(window_);
  }

  GtkWidget* window() const { return window_; }
  bool loaded() const { return loaded_; }
  const std::vector<std::string>& received() const { return received_; }

  // Clearing window_ keeps the destructor from destroying the window a second time.
  void destroy() {
    gtk_widget_destroy(window_);
    window_ = nullptr;
  }

  // Runs the main loop until done() holds or 20 s have passed.
  template <typename Done>
  bool run_until(Done done) {
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) {
      // The iteration never blocks, so the deadline is checked even when no source is ready; the
      // short sleep avoids spinning.
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    // Asks once more after the loop, so a done() that counts its calls is called one time more
    // than the loop needed.
    return done();
  }

 private:
  static void on_probe(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    static_cast<PageFixture*>(data)->received_.emplace_back(text);
    g_free(text);
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<PageFixture*>(data)->loaded_ = true;
  }

  GtkWidget* window_ = nullptr;
  bool loaded_ = false;
  std::vector<std::string> received_;
};

class UpdaterPageEvents : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

TEST_F(UpdaterPageEvents, DeliversEachEventToThePageInOrderWhateverItsText) {
  PageFixture page;
  ASSERT_TRUE(page.loaded());
  WebKitWebView* view = find_web_view(page.window());
  ASSERT_NE(view, nullptr);
  auto sink = page_event_sink(view);

  std::vector<OrderedJson> details;
  // The NUL text needs its explicit length, 4 + 1 + 7 = 12 bytes; built from the bare literal it
  // would end after "nul ".
  const std::vector<std::string> awkward = {
      "plain",
      "quotes \" and ' and ` and \\ backslashes",
      "</script><script>window.injected = 1</script>",
      "'); window.injected = 1; ('",
      "line\nbreaks\r\nand\u2028separators\u2029",
      std::string("nul \0 inside", 12),
      "emoji \xF0\x9F\x93\xA7 and \xE0\xA4\xB9\xE0\xA4\xBF",
  };
  for (std::size_t i = 0; i < awkward.size(); ++i)
    details.push_back(OrderedJson{{"channel", "updater"}, {"job", "updater-" + std::to_string(i)}, {"message", awkward[i]}});
  // 123456789012 does not fit in 32 bits but is exact as a JavaScript number, so it must come back
  // unchanged, as must the null.
  details.push_back(OrderedJson{{"type", "progress"}, {"contentLength", nullptr}, {"chunkLength", 123456789012}});

  // Sent from another thread, as the updater's jobs send them.
  std::thread sender([&] {
    for (const auto& detail : details) sink(detail);
  });
  // The loop has not turned since the sends, so all the events are still queued here and are
  // delivered from this thread afterwards.
  sender.join();
  ASSERT_TRUE(page.run_until([&] { return page.received().size() >= details.size(); }));
  ASSERT_EQ(page.received().size(), details.size());
  // Both sides are parsed, so only the values count, not how each serializer spells them.
  for (std::size_t i = 0; i < details.size(); ++i)
    EXPECT_EQ(Json::parse(page.received()[i]), Json::parse(details[i].dump())) << i;

  // Nothing in the texts ran as script.
  bool checked = false;
  // The answer comes through the loop, so checked must outlive the wait below. A failed evaluation
  // yields "no value" and fails the comparison.
  webkit_web_view_evaluate_javascript(
      view, "typeof window.injected", -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        char* text = value ? jsc_value_to_string(value) : g_strdup("no value");
        EXPECT_STREQ(text, "undefined");
        g_free(text);
        if (value) g_object_unref(value);
        *static_cast<bool*>(data) = true;
      },
      &checked);
  EXPECT_TRUE(page.run_until([&] { return checked; }));
}

TEST_F(UpdaterPageEvents, TextsThatAreNotUtf8ArriveWithReplacementCharacters) {
  PageFixture page;
  auto sink = page_event_sink(find_web_view(page.window()));
  sink(OrderedJson{{"message", "Could not replace /opt/caf\xe9/velmora"}});
  ASSERT_TRUE(page.run_until([&] { return !page.received().empty(); }));
  // The lone byte E9 becomes the three bytes EF BF BD, and the slash after it is kept.
  EXPECT_EQ(Json::parse(page.received()[0])["message"], "Could not replace /opt/caf\xEF\xBF\xBD/velmora");
}

TEST_F(UpdaterPageEvents, EventsAfterTheViewIsGoneAreDropped) {
  PageFixture page;
  auto sink = page_event_sink(find_web_view(page.window()));
  page.destroy();
  std::thread sender([&] { sink(OrderedJson{{"type", "result"}}); });
  sender.join();
  sink(OrderedJson{{"type", "result"}});
  int turns = 0;
  // An absence cannot be waited for, so the loop gets a fixed number of turns: the predicate is
  // false for 50 calls and true on the 51st.
  page.run_until([&] { return ++turns > 50; });
  EXPECT_TRUE(page.received().empty());
}

TEST_F(UpdaterPageEvents, AWindowSinkMadeBeforeTheWindowDeliversOnceTheWindowIsThere) {
  GtkWidget* window = nullptr;
  // The lambda reads window by reference at each delivery, so the assignment further down changes
  // what the same sink finds.
  auto sink = window_page_event_sink([&window] { return window; });
  sink(OrderedJson{{"job", "before"}});
  // These turns let the first event be delivered while window is still null; it is dropped, not
  // kept for later.
  int turns = 0;
  auto spin = [&] { return ++turns > 20; };
  while (!spin()) g_main_context_iteration(nullptr, FALSE);

  PageFixture page;
  window = page.window();
  std::thread sender([&] { sink(OrderedJson{{"job", "after"}}); });
  sender.join();
  ASSERT_TRUE(page.run_until([&] { return !page.received().empty(); }));
  ASSERT_EQ(page.received().size(), 1u);
  EXPECT_EQ(Json::parse(page.received()[0])["job"], "after");
}

TEST(FindWebView, FindsNoViewWhereThereIsNone) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Takes over the floating reference, so the unref at the end frees the box and its label.
  g_object_ref_sink(box);
  gtk_box_pack_start(GTK_BOX(box), gtk_label_new("no view"), FALSE, FALSE, 0);
  EXPECT_EQ(find_web_view(box), nullptr);
  EXPECT_EQ(find_web_view(nullptr), nullptr);
  g_object_unref(box);
}

// ---- The page's last word before quitting (page_settle.h) -------------------------------------

void run_in_page(WebKitWebView* view, const char* script) {
  // Only starts the script: no callback is given, so errors go unnoticed and callers must let the
  // loop run before relying on its effect.
  webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Lets the loop run for `ms` without waiting for anything.
void idle_for(PageFixture& page, int ms) {
  const gint64 until = g_get_monotonic_time() + ms * 1000;
  page.run_until([&] { return g_get_monotonic_time() >= until; });
}

TEST_F(UpdaterPageEvents, QuitWaitsForThePageToSettleAndOnlyThat) {
  struct Case {
    const char* name;
    const char* script;  // run in the page first
    bool released_by_test;
    unsigned timeout_ms;
    const char* unsaved;  // what `done` is given
  };
  // Only a string answer reaches the callback as text; a missing function, an error, null or an
  // object all give an empty one. The 300 ms case has nothing else to end its wait.
  const Case cases[] = {
      {"a page without the function", "", false, 20000, ""},
      {"a function that throws", "window.velmoraBeforeQuit = () => { throw new Error('no'); };", false, 20000, ""},
      {"a promise the page settles later",
       "window.velmoraBeforeQuit = () => new Promise((resolve) => { window.release = resolve; });", true, 20000, ""},
      {"a promise that never settles", "window.velmoraBeforeQuit = () => new Promise(() => {});", false, 300, ""},
      {"a page with changes it could not save",
       "window.velmoraBeforeQuit = async () => 'Velmora could not save your contacts: \u00e9\\n\\nIf you quit now, these changes are lost.';",
       false, 20000, "Velmora could not save your contacts: \u00e9\n\nIf you quit now, these changes are lost."},
      {"a page that saved everything", "window.velmoraBeforeQuit = async () => null;", false, 20000, ""},
      {"a page answering something else", "window.velmoraBeforeQuit = async () => ({unsaved: true});", false, 20000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFixture page;
    ASSERT_TRUE(page.loaded());
    WebKitWebView* view = find_web_view(page.window());
    run_in_page(view, c.script);
    // Gives the script time to define its function before the page is asked.
    idle_for(page, 50);

    int calls = 0;
    // Differs from the empty string, so a callback that was given "" can be told from one that
    // never ran.
    std::string unsaved = "(not given)";
    settle_page_before_quit(page.window(), c.timeout_ms, [&](std::string text) {
      ++calls;
      unsaved = std::move(text);
    });
    EXPECT_EQ(calls, 0);  // never from within the call
    if (c.released_by_test) {
      // While the promise is open the callback must stay silent; window.release exists only once
      // the page's function has been called.
      idle_for(page, 300);
      EXPECT_EQ(calls, 0);
      run_in_page(view, "window.release();");
    }
    ASSERT_TRUE(page.run_until([&] { return calls > 0; }));
    // Waits on for a wrong second call: 300 + 100 = 400 ms for the short timeout, so its timer has
    // passed, and 100 ms for the others.
    idle_for(page, c.timeout_ms < 1000 ? c.timeout_ms + 100 : 100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(unsaved, c.unsaved);
  }
}

TEST_F(UpdaterPageEvents, QuitWithoutAWindowSettlesAtOnce) {
  int calls = 0;
  settle_page_before_quit(nullptr, 20000, [&](std::string) { ++calls; });
  // Even with no window to ask, the callback comes from the loop and not from within the call.
  EXPECT_EQ(calls, 0);
  const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (calls == 0 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace velmora::platform
