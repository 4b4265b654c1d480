#pragma once
// The application's one window: a menu bar over the web view that shows the interface layer.

#include <functional>
#include <string>
#include <string_view>

#include "core/app/app_config.h"
#include "core/platform/app_menu.h"
#include "core/platform/asset_server.h"
#include "core/platform/updater_operations.h"

typedef struct _GtkWidget GtkWidget;

namespace velmora::commands {
class Dispatcher;
}

namespace velmora::platform {

class ShellOperations;

struct MainWindowOptions {
  const app::AppContext* context = nullptr;
  bool automation = false;   // allow WebDriver sessions to drive this window
  std::string data_dir;      // where the web view keeps localStorage, IndexedDB and caches
  std::string start_url;     // "velmora://app/index.html", or the development server
  AssetLookup assets;
  commands::Dispatcher* dispatcher = nullptr;
  ShellOperations* shell = nullptr;
  MenuEventHandler on_menu_event;
  std::function<void()> on_closed;  // the window was closed by the user or by automation
  PageEventSink page_events;         // where the shell reports what finishes later (downloads)
  std::string user_style_sheet;      // added to every page before the first load, when not empty
};

GtkWidget* create_main_window(const MainWindowOptions& options);

}  // namespace velmora::platform
