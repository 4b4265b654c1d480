// The executable's entry: selects the credential store, builds the command table and the
// application context, opens the window and runs the event loop.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>
#include <cerrno>

#include "core/app/app_config.h"
#include "core/app/command_table.h"
#include "core/app/lifecycle.h"
#include "core/app/updater.h"
#include "core/app/updater_install.h"
#include "core/commands/dispatcher.h"
#include "core/commands/worker_pool.h"
#include "core/platform/embedded_assets.h"
#include "core/platform/font_families.h"
#include "core/platform/gtk_file_dialogs.h"
#include "core/platform/launch_timing.h"
#include "core/platform/main_window.h"
#include "core/platform/page_settle.h"
#include "core/platform/quit_question.h"
#include "core/platform/secret_service_store.h"
#include "core/platform/shell_operations.h"
#include "core/platform/updater_operations.h"
#include "core/platform/updater_page_events.h"
#include "core/signin/browser_launch.h"

namespace {

using namespace velmora;

int exit_code = 0;
bool quit_requested = false;
bool relaunch_requested = false;
// The window whose page is given its last word before the loop ends (null until it exists).
GtkWidget* settling_window = nullptr;
// Asks the user whether to quit although the page could not save some changes.
platform::QuitQuestion ask_quit_anyway;

// The user chose to stay: nothing of the quit (or relaunch) remains, and a later one asks again.
void call_quit_off() {
  quit_requested = false;
  relaunch_requested = false;
  exit_code = 0;
  app::withdraw_controlled_quit();
}

// Every way out goes through here once: the page may still be saving what the user just did, so
// the loop ends when the page has settled (at most a few seconds), not at once. When the page
// reports changes it could not save, the user chooses between quitting anyway and staying.
void quit_loop(int code) {
  if (quit_requested) return;
  quit_requested = true;
  exit_code = code;
  if (!settling_window) {
    gtk_main_quit();
    return;
  }
  platform::settle_page_before_quit(settling_window, platform::kPageSettleTimeoutMs, [](std::string unsaved) {
    if (unsaved.empty() || !ask_quit_anyway) {
      gtk_main_quit();
      return;
    }
    ask_quit_anyway(unsaved, [](bool quit) {
      if (quit) gtk_main_quit();
      else call_quit_off();
    });
  });
}

// Creates the application context on a thread of its own with an 8 MiB stack.
app::AppContext create_context_on_thread() {
  struct Job {
    std::optional<app::AppContext> context;
    bool failed = false;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
  pthread_t thread;
  int error = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* job = static_cast<Job*>(data);
        pthread_setname_np(pthread_self(), "app-context");
        try {
          job->context = app::create_app_context();
        } catch (...) {
          job->failed = true;
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(error) << std::endl;
    std::exit(1);
  }
  pthread_join(thread, nullptr);
  if (job.failed || !job.context) {
    std::cerr << "Velmora could not create the generated application context." << std::endl;
    std::_Exit(101);
  }
  return std::move(*job.context);
}

std::string data_directory() {
  return std::string(g_get_user_data_dir()) + "/velmora";
}

bool has_flag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], flag) == 0) return true;
  return false;
}

// Opens a URL in the user's default application for it.
std::expected<void, std::string> open_with_system(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return std::unexpected("Could not open the link: " + text);
  }
  return {};
}

// The relaunch happens once the loop has ended: the process re-executes itself.
void relaunch() {
  relaunch_requested = true;
  quit_loop(0);
}

}  // namespace

int run(int argc, char** argv) {
  platform::note_launch_start();
  std::vector<char*> original_argv(argv, argv + argc);
  original_argv.push_back(nullptr);
  // Which families of the interface's font stack this machine has, asked of fontconfig while the
  // rest starts (the page's first styling would otherwise ask for each size and weight).
  auto font_style_sheet = std::async(std::launch::async, platform::interface_font_style_sheet);

  // 1. The credential store.
  if (auto store = platform::SecretServiceStore::connect(); store) {
    platform::set_default_credential_store(*store);
  } else {
    std::cerr << "Velmora secure credential storage initialization failed: " << store.error() << std::endl;
  }

  platform::note_launch_step("credential_store");
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "Velmora could not build the application: no display is available." << std::endl;
    return 1;
  }

  platform::note_launch_step("gtk_init");

  // A termination request quits cleanly from here on, also while the window is being built (and
  // again after the user chose to stay when asked about unsaved changes).
  g_unix_signal_add(SIGTERM, [](gpointer) -> gboolean { quit_loop(0); return G_SOURCE_CONTINUE; }, nullptr);
  g_unix_signal_add(SIGINT, [](gpointer) -> gboolean { quit_loop(0); return G_SOURCE_CONTINUE; }, nullptr);

  // 2.-7. Commands, shell operations and the application context.
  // Dialogs attach to the main window, which exists by the time the page can ask for one.
  GtkWidget* main_window = nullptr;
  auto dialogs = platform::make_native_file_dialogs([&main_window] { return GTK_WINDOW(main_window); });
  commands::Dispatcher dispatcher(app::production_command_table(dialogs, data_directory()), commands::WorkerPool::shared());
  const app::AppContext context = create_context_on_thread();
  platform::note_launch_step("app_context");
  auto updater = app::Updater::create(app::production_updater_settings(context));
  if (!updater) {
    std::cerr << "valid plugin: " << updater.error() << std::endl;
    return 1;
  }
  platform::UpdaterOperations updater_operations(std::move(*updater),
                                                 platform::window_page_event_sink([&main_window] { return main_window; }));
  platform::ShellOperations shell(
      context.version, context.opener_schemes,
      platform::ShellHooks{
          open_with_system,
          [](int code) { quit_loop(code); },
          [] { relaunch(); },
          [&updater_operations](const commands::Json& args) { return updater_operations.check(args); },
          [&updater_operations](const commands::Json& args) { return updater_operations.download_and_install(args); },
          platform::data_folder_space_operation(data_directory()),
      });

  signin::set_browser_opener(open_with_system);

  const bool automation = has_flag(argc, argv, "--automation");
  std::string start_url = "velmora://app/" + context.window.page;
#ifdef VELMORA_DEV_SERVER
  start_url = context.dev_url;
#endif

  platform::note_launch_step("shell");
  platform::MainWindowOptions options;
  options.context = &context;
  options.automation = automation;
  options.data_dir = data_directory();
  options.start_url = start_url;
  options.assets = [](std::string_view path) { return platform::load_asset(platform::embedded_asset_table(), path); };
  options.dispatcher = &dispatcher;
  options.shell = &shell;
  options.on_menu_event = [](std::string_view id) { app::handle_menu_event(id, std::cout, quit_loop); };
  options.on_closed = [] { quit_loop(0); };
  options.page_events = platform::window_page_event_sink([&main_window] { return main_window; });
  options.user_style_sheet = font_style_sheet.get();
  platform::note_launch_step("font_stack");
  main_window = platform::create_main_window(options);
  settling_window = main_window;
  ask_quit_anyway = platform::make_quit_question([&main_window] { return GTK_WINDOW(main_window); }, context.product_name);
  platform::report_first_frame(main_window);


  // 9. The event loop.
  gtk_main();

  if (relaunch_requested) {
    // After an update /proc/self/exe still names the replaced file: start the installed one.
    const auto executable = app::running_executable_path();
    execv(executable.c_str(), original_argv.data());
    std::cerr << "Velmora could not relaunch: " << std::strerror(errno) << std::endl;
  }
  return exit_code;
}

int main(int argc, char** argv) { return run(argc, argv); }
