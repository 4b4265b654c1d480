// The window's handling of what the page starts and the shell finishes: downloads land in the
// download folder and are reported to the page; the page's dialogs are the application's own.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/commands/json.h"
#include "core/platform/downloads.h"
#include "core/platform/page_dialogs.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

// The process id keeps parallel test runs apart, and removing the folder first gives an empty one
// even if an earlier run with the same id left files behind.
fs::path scratch(const char* name) {
  fs::path dir = fs::temp_directory_path() / ("velmora-shell-window-" + std::to_string(getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// HOME points at an empty folder with no configured user directories before GLib first reads them.
class ShellWindow : public ::testing::Test {
 protected:
  // The order is essential: GLib caches the user directories once it has read them, so both
  // variables must be set before GTK is initialised.
  static void SetUpTestSuite() {
    home() = scratch("home");
    setenv("HOME", home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home() / ".config").c_str(), 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  // Returned by reference so that SetUpTestSuite can assign it; the tests then read the same path.
  static fs::path& home() {
    static fs::path path;
    return path;
  }
};

// Turns the default main loop by hand until done() holds or 20 seconds have passed. The iteration
// does not block, so a millisecond's sleep keeps an idle loop from spinning. done() runs many
// times and once more at the end, so it must bear repetition.
template <typename Done>
bool run_until(Done done) {
  const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  return done();
}

// A window with one web view showing a small page; scripts run through evaluate().
class Page {
 public:
  // With no context the view uses WebKit's default one; the download test passes its own so that
  // its handler is tied to that context.
  explicit Page(WebKitWebContext* context = nullptr) {
    view_ = WEBKIT_WEB_VIEW(context ? webkit_web_view_new_with_context(context) : webkit_web_view_new());
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    // Connected before the load starts, so the finish cannot be missed. The handler keeps the
    // address of loaded_, which means a Page must not be moved while its view lives.
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                     }),
                     &loaded_);
    // The HTML is handed over directly and the URI only serves as its base, so no server has to be
    // listening.
    webkit_web_view_load_html(view_, "<!doctype html><body>page</body>", "http://127.0.0.1:9/");
    EXPECT_TRUE(run_until([this] { return loaded_; }));
  }
  // Destroying the toplevel window also destroys the view it contains.
  ~Page() { gtk_widget_destroy(window_); }

  WebKitWebView* view() const { return view_; }
  GtkWindow* window() const { return GTK_WINDOW(window_); }

  // Starts script; the returned slot receives its value as JSON text once it ends.
  std::shared_ptr<std::optional<std::string>> evaluate(const std::string& script) {
    auto slot = std::make_shared<std::optional<std::string>>();
    // The callback gets a heap-allocated shared_ptr of its own, so the slot stays valid even if
    // the caller has dropped the returned one by the time the script ends. The callback deletes
    // it.
    auto* kept = new std::shared_ptr<std::optional<std::string>>(slot);
    // The script is placed after a return, so it must be a single expression. JSON.stringify makes
    // results distinguishable: a string comes back in quotes, and undefined stays undefined, which
    // reads as "undefined".
    webkit_web_view_evaluate_javascript(
        view_, ("JSON.stringify((() => { return " + script + "; })())").c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<std::shared_ptr<std::optional<std::string>>*>(data);
          // A script that throws gives no value here and is stored as "<error>", so a waiting test
          // ends with a mismatch rather than a timeout.
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (value) {
            char* text = jsc_value_to_string(value);
            **out = text;
            g_free(text);
            g_object_unref(value);
          } else {
            **out = "<error>";
          }
          delete out;
        },
        kept);
    return slot;
  }

 private:
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  bool loaded_ = false;
};

// Finds an open message dialog among all toplevel windows, or null. Hidden dialogs do not count.
// The list belongs to the caller and is freed, but the widgets in it are not.
GtkMessageDialog* find_message_dialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkMessageDialog* found = nullptr;
  for (GList* w = windows; w && !found; w = w->next)
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_MESSAGE_DIALOG(w->data);
  g_list_free(windows);
  return found;
}

std::string message_text(GtkMessageDialog* dialog) {
  gchar* text = nullptr;
  // g_object_get hands out a copy of the string, which has to be freed after it is copied into
  // out.
  g_object_get(dialog, "text", &text, nullptr);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Searches depth first and stops at the first entry found. A widget that is neither an entry nor a
// container ends its branch with null.
GtkEntry* find_entry(GtkWidget* widget) {
  if (GTK_IS_ENTRY(widget)) return GTK_ENTRY(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkEntry* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) found = find_entry(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

TEST_F(ShellWindow, DownloadsGoToTheDownloadsFolderWhenNoneIsConfigured) {
  // HOME began as an empty folder, so the directory checked next has to be created by the code
  // under test.
  EXPECT_EQ(download_folder(), (home() / "Downloads").string());
  EXPECT_TRUE(fs::is_directory(home() / "Downloads"));
}

TEST_F(ShellWindow, DownloadNamesNeverOverwriteAndNeverLeaveTheFolder) {
  // With "report.csv" and "report (1).csv" both taken, the first free name is "report (2).csv".
  // Suggestions with a path are cut to their last part, and those that leave no usable name become
  // "download". Two rows expect "download", so merely asking for a path must not use it up.
  const fs::path folder = scratch("names");
  std::ofstream(folder / "report.csv") << "old";
  std::ofstream(folder / "report (1).csv") << "old";
  const struct {
    const char* suggested;
    const char* expected;
  } cases[] = {
      {"report.csv", "report (2).csv"},
      {"fresh.json", "fresh.json"},
      {"../../escape.txt", "escape.txt"},
      {"/etc/passwd", "passwd"},
      {"", "download"},
      {"..", "download"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unique_download_path(folder.string(), c.suggested), (folder / c.expected).string()) << c.suggested;
}

TEST_F(ShellWindow, AFinishedDownloadIsReportedToThePageWithItsFileAndFolder) {
  // The page lives in an inner scope so that its view is gone before the test gives up its
  // reference to the context.
  WebKitWebContext* context = webkit_web_context_new();
  std::vector<std::string> events;
  install_downloads(context, [&events](const commands::OrderedJson& detail) { events.push_back(detail.dump()); });
  {
    Page page(context);
    // The statements are wrapped in a function called on the spot because evaluate() takes one
    // expression. The doubled backslashes reach JavaScript as \n, so the file holds real line
    // breaks, as compared at the end.
    page.evaluate(
        "(() => { const a = document.createElement('a');"
        " a.href = URL.createObjectURL(new Blob(['id,name\\n1,Ann\\n'], {type: 'text/csv'}));"
        " a.download = 'delivery-report.csv'; document.body.append(a); a.click(); return 1; })()");
    ASSERT_TRUE(run_until([&] { return !events.empty(); }));
  }
  g_object_unref(context);
  const auto event = commands::Json::parse(events.front());
  const fs::path folder = home() / "Downloads";
  EXPECT_EQ(event["channel"], "downloads");
  EXPECT_EQ(event["type"], "finished");
  EXPECT_EQ(event["fileName"], "delivery-report.csv");
  EXPECT_EQ(event["folder"], folder.string());
  std::ifstream file(folder / "delivery-report.csv");
  std::stringstream content;
  content << file.rdbuf();
  EXPECT_EQ(content.str(), "id,name\n1,Ann\n");
}

TEST_F(ShellWindow, ThePagesDialogsAreTheApplicationsOwnAndAnswerThePage) {
  Page page;
  install_page_dialogs(page.view(), page.window(), "Velmora");
  const struct {
    const char* script;
    // The response the test sends to the dialog in place of a click; GTK_RESPONSE_DELETE_EVENT is
    // what closing the window gives.
    gint response;
    const char* typed;  // prompt only
    const char* message;
    // The script's value as JSON text, hence the quotes around the prompt's answer. A cancelled
    // prompt gives null even though text was typed.
    const char* expected;
  } cases[] = {
      {"alert('Campaign completed')", GTK_RESPONSE_OK, nullptr, "Campaign completed", "undefined"},
      {"confirm('Replace the layout?')", GTK_RESPONSE_OK, nullptr, "Replace the layout?", "true"},
      {"confirm('Replace the layout?')", GTK_RESPONSE_CANCEL, nullptr, "Replace the layout?", "false"},
      {"confirm('Replace the layout?')", GTK_RESPONSE_DELETE_EVENT, nullptr, "Replace the layout?", "false"},
      {"prompt('Name?', 'Ann')", GTK_RESPONSE_OK, "Bob <b>", "Name?", "\"Bob <b>\""},
      {"prompt('Name?', 'Ann')", GTK_RESPONSE_CANCEL, "Bob", "Name?", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // The script is held up by its dialog, so the result is not awaited until the dialog has been
    // answered below.
    auto result = page.evaluate(c.script);
    GtkMessageDialog* dialog = nullptr;
    // The condition also stores the dialog it finds, so the pointer is set once the wait succeeds.
    ASSERT_TRUE(run_until([&] { return (dialog = find_message_dialog()) != nullptr; }));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Velmora");
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), page.window());
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(message_text(dialog), c.message);
    if (c.typed) {
      GtkEntry* entry = find_entry(GTK_WIDGET(dialog));
      ASSERT_NE(entry, nullptr);
      // The entry must start with the default text the page passed, before the test replaces it.
      EXPECT_STREQ(gtk_entry_get_text(entry), "Ann");
      gtk_entry_set_text(entry, c.typed);
    }
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    ASSERT_TRUE(run_until([&] { return result->has_value(); }));
    EXPECT_EQ(**result, c.expected);
    // The next row must not pick up this dialog, so the loop goes on only after it has
    // disappeared.
    EXPECT_TRUE(run_until([] { return find_message_dialog() == nullptr; }));
  }
}

}  // namespace
}  // namespace velmora::platform
