/*
 * Builds the top-level window, a menu bar above a WebKit view, and ties the view's signals to
 * handlers that share one heap-allocated WindowState. create_main_window prepares the data
 * directory, then the web context, content manager, settings and view, then the window around
 * them, and requests the start page last, when the handlers are connected. From there control
 * returns through signals: on_decide_policy rules on navigations, on_print opens the print dialog,
 * and a close request goes from on_delete_event to the page and back through on_view_close to the
 * owner. The state lives as long as the window.
 */
#include "core/platform/main_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <iostream>

#include "core/platform/downloads.h"
#include "core/platform/launch_timing.h"
#include "core/platform/page_dialogs.h"
#include "core/platform/web_bridge.h"
#include "core/platform/web_database_compaction.h"

namespace velmora::platform {

namespace {

// options is a copy because the handlers run long after create_main_window has returned. The
// objects its pointers name are not copied: the context, for one, is read again when an automation
// session starts. view and window stay null until create_main_window fills them in.
struct WindowState {
  MainWindowOptions options;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

// TRUE tells WebKit that the operation has been dealt with, so it does not start a print dialog of
// its own.
gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  webkit_print_operation_run_dialog(operation, GTK_WINDOW(state->window));
  return TRUE;
}

// The window only ever shows the application's own pages: a navigation elsewhere (a link in
// rendered content, a redirect) is refused.
bool is_app_url(const std::string& url, const std::string& start_url) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test:
  // "about:blank" passes, while a URL that merely contains "about:" further on does not.
  for (const char* prefix : {"velmora://app/", "about:", "data:", "blob:"})
    if (url.rfind(prefix, 0) == 0) return true;
  auto slash = start_url.find('/', start_url.find("//") + 2);
  return start_url.rfind("http", 0) == 0 && url.rfind(start_url.substr(0, slash + 1), 0) == 0;
}

// TRUE means the decision was made here; FALSE leaves it to WebKit's default handling, which is
// how accepted navigations and response decisions go on. A request without a URI is refused like a
// foreign one.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitURIRequest* request = webkit_navigation_action_get_request(
      webkit_navigation_policy_decision_get_navigation_action(navigation));
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri && is_app_url(uri, state->options.start_url)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// New windows are never opened: a link meant for another window goes to the system browser
// through the page's own opener, not here.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A driver asks for a view when it opens its session; it gets the existing one, so it drives the
// real window. WebKit requires such a view to have been created as controlled by automation, which
// create_main_window does from the same option.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<WindowState*>(data)->view;
}

// The session object first exists here, so its view handler can only be connected now. Without
// that handler the driver would get no view to work with.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, state->options.context->product_name.c_str());
  webkit_application_info_set_version(info, 0, 1, 4);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), state);
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  // on_closed is optional, and calling an empty std::function throws.
  if (state->options.on_closed) state->options.on_closed();
}

// Closing the window asks the page first: its beforeunload handlers run (the page saves what it
// can and, when something could not be saved, the web view asks for confirmation); the view's
// "close" follows once the page agrees, and the owner then quits.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  // The page answers later, through on_view_close. Returning TRUE keeps GTK from destroying the
  // window at once, which would take the view away before its beforeunload handlers had finished.
  webkit_web_view_try_close(state->view);
  return TRUE;  // the owner decides how to quit
}

}  // namespace

// context, dispatcher and shell must be set, as they are dereferenced without a check. A data
// directory that cannot be created or restricted ends the call with a std::filesystem exception.
GtkWidget* create_main_window(const MainWindowOptions& options) {
  auto* state = new WindowState{options};
  const auto& config = options.context->window;

  // An existing directory is fine for create_directories; the permissions are then replaced on
  // each start, leaving access to the owner alone (mode 0700). The cache lies inside and is
  // covered too.
  std::filesystem::create_directories(options.data_dir);
  std::filesystem::permissions(options.data_dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  // Before the web view opens its databases: give back the room of deleted data.
  for (const auto& compaction : compact_web_databases(options.data_dir)) {
    // A file passed over for little free room is not logged. The note is compared as text, so its
    // wording has to stay equal to what compact_web_databases reports.
    if (compaction.compacted)
      std::cerr << "Velmora compacted " << compaction.file.string() << ": " << compaction.bytes_before << " to "
                << compaction.bytes_after << " bytes" << std::endl;
    else if (compaction.note != "little free room")
      std::cerr << "Velmora left " << compaction.file.string() << " as it was: " << compaction.note << std::endl;
  }
  note_launch_step("database_compaction");
  const std::string cache_dir = options.data_dir + "/cache";
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", options.data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  note_launch_step("web_context");
  g_object_unref(data_manager);
  if (options.automation) webkit_web_context_set_automation_allowed(web_context, TRUE);
  register_app_scheme(web_context, options.assets);
  install_downloads(web_context, options.page_events);
  g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), state);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The content manager is handed to the view at construction, so the bridge and the style sheet
  // go in first and are there for the first page.
  install_web_bridge(content, *options.dispatcher, *options.shell);
  if (!options.user_style_sheet.empty()) {
    // At user level the page's own rules win unless a declaration is !important. The two null
    // lists set no URL limits, and frames inside the page are left out.
    WebKitUserStyleSheet* sheet =
        webkit_user_style_sheet_new(options.user_style_sheet.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, options.automation);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  // The context, the content manager and the automation flag can be set only during construction,
  // hence g_object_new with properties. The view takes its own references, so the local ones to
  // settings and content are dropped below.
  state->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                             "user-content-manager", content, "settings", settings,
                                             "is-controlled-by-automation", options.automation, nullptr));
  note_launch_step("web_view");
  g_object_unref(settings);
  g_object_unref(content);
  g_signal_connect(state->view, "print", G_CALLBACK(on_print), state);
  g_signal_connect(state->view, "create", G_CALLBACK(on_create), state);
  g_signal_connect(state->view, "decide-policy", G_CALLBACK(on_decide_policy), state);
  g_signal_connect(state->view, "close", G_CALLBACK(on_view_close), state);

  state->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(state->window);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_role(window, config.label.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  // GDK_HINT_MIN_SIZE makes GTK read only the two minimum fields; the zeros in the rest have no
  // effect.
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, TRUE);
  if (config.fullscreen) gtk_window_fullscreen(window);
  g_signal_connect(state->window, "delete-event", G_CALLBACK(on_delete_event), state);
  // Under automation the page's dialogs stay WebKit's own, which the driver can answer.
  if (!options.automation) install_page_dialogs(state->view, window, options.context->product_name);
  // From here the window owns the state: the lambda deletes it when the window object goes away,
  // so no handler or caller may free it.
  g_object_set_data_full(G_OBJECT(state->window), "velmora-window", state,
                         [](gpointer p) { delete static_cast<WindowState*>(p); });

  GtkAccelGroup* accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(window, accelerators);
  GtkWidget* menu = build_app_menu(window, state->view, accelerators, options.on_menu_event,
                                   options.context->product_name.c_str(), options.context->version.c_str());
  g_object_unref(accelerators);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The menu keeps its natural height, while the view expands and takes the remaining space when
  // the window is resized.
  gtk_box_pack_start(GTK_BOX(box), menu, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(state->view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);

  note_launch_step("window_built");
  webkit_web_view_load_uri(state->view, options.start_url.c_str());
  note_launch_step("load_requested");
  gtk_widget_show_all(state->window);
  // Lets key presses reach the page without a click in it first.
  gtk_widget_grab_focus(GTK_WIDGET(state->view));
  g_object_unref(web_context);  // the view holds it
  return state->window;
}

}  // namespace velmora::platform
