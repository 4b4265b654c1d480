#include "core/platform/launch_timing.h"

#include <gtk/gtk.h>

#ifdef VELMORA_TEST_HOOKS
#include <time.h>
#include <webkit2/webkit2.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/updater_page_events.h"
#endif

namespace velmora::platform {

#ifdef VELMORA_TEST_HOOKS
namespace {

// Both clocks sampled together at main(): the frame time is taken on the monotonic clock and
// carried to the wall clock through this pair.
gint64 start_wall_us = 0;
gint64 start_monotonic_us = 0;
// When the kernel started the process (its exec), on the wall clock; 0 when unknown.
double exec_wall_ms = 0;

// When a process started (its fork, to clock-tick precision), from its /proc stat line, on the
// wall clock; 0 when unknown.
double start_wall_ms_of(const std::string& stat_path, int* parent = nullptr, std::string* name = nullptr) {
  std::ifstream stat(stat_path);
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const auto open = line.find('(');
  const auto close = line.rfind(')');  // the command name may hold spaces
  if (open == std::string::npos || close == std::string::npos) return 0;
  if (name) *name = line.substr(open + 1, close - open - 1);
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  // Fields after the name start at 3 (state); the parent is field 4, the start time field 22.
  for (int index = 3; index < 22; ++index) {
    if (!(fields >> field)) return 0;
    if (index == 4 && parent) *parent = std::atoi(field.c_str());
  }
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return 0;
  const long hz = sysconf(_SC_CLK_TCK);
  timespec boot{};
  if (hz <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return 0;
  const double boot_now_ms = boot.tv_sec * 1000.0 + boot.tv_nsec / 1e6;
  const double age_ms = boot_now_ms - static_cast<double>(ticks) * 1000.0 / static_cast<double>(hz);
  return static_cast<double>(g_get_real_time()) / 1000.0 - age_ms;
}

// /proc/<pid>/stat's start time counts clock ticks since boot; CLOCK_BOOTTIME is the same origin.
double read_exec_wall_ms() { return start_wall_ms_of("/proc/self/stat"); }

double wall_ms_of(gint64 monotonic_us) {
  return static_cast<double>(start_wall_us + (monotonic_us - start_monotonic_us)) / 1000.0;
}

// What the file holds so far, in the order it happened.
std::string timing_path;
std::vector<std::pair<std::string, double>> marks;

// Rewritten whole at each mark, through a rename, so a reader never sees half a file.
void write_marks() {
  const std::string partial = timing_path + ".partial";
  {
    std::ofstream out(partial, std::ios::trunc);
    out.precision(15);
    out << "{\"process_start\": " << exec_wall_ms;
    for (const auto& [name, wall_ms] : marks) out << ", \"" << name << "\": " << wall_ms;
    out << "}\n";
  }
  std::rename(partial.c_str(), timing_path.c_str());
}

void mark(const char* name) {
  marks.emplace_back(name, wall_ms_of(g_get_monotonic_time()));
  if (!timing_path.empty()) write_marks();
}

// The start of this process's WebKit helper processes, found among its children.
void mark_helper_processes() {
  GDir* dir = g_dir_open("/proc", 0, nullptr);
  if (!dir) return;
  const int self = static_cast<int>(getpid());
  while (const char* entry = g_dir_read_name(dir)) {
    if (!g_ascii_isdigit(entry[0])) continue;
    int parent = 0;
    std::string name;
    const double started = start_wall_ms_of(std::string("/proc/") + entry + "/stat", &parent, &name);
    if (parent != self || started == 0) continue;
    if (name.rfind("WebKitWebProces", 0) == 0) marks.emplace_back("web_process_start", started);
    if (name.rfind("WebKitNetworkPr", 0) == 0) marks.emplace_back("network_process_start", started);
  }
  g_dir_close(dir);
}

struct FirstFrame {
  GtkWidget* view = nullptr;
  GdkFrameClock* clock = nullptr;
  gulong draw = 0;
  gulong after_paint = 0;
  bool drawn = false;
};

gboolean on_view_draw(GtkWidget*, cairo_t*, gpointer data) {
  static_cast<FirstFrame*>(data)->drawn = true;
  return FALSE;
}

// The frame in which the web view drew is on screen once its paint phase is over.
void on_after_paint(GdkFrameClock* clock, gpointer data) {
  auto* frame = static_cast<FirstFrame*>(data);
  if (!frame->drawn) return;
  g_signal_handler_disconnect(clock, frame->after_paint);
  g_signal_handler_disconnect(frame->view, frame->draw);
  delete frame;
  mark("first_frame");
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED) mark("load_started");
  if (event == WEBKIT_LOAD_COMMITTED) mark("load_committed");
  if (event == WEBKIT_LOAD_FINISHED) {
    mark("load_finished");
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  }
}

}  // namespace
#endif

void note_launch_start() {
#ifdef VELMORA_TEST_HOOKS
  start_monotonic_us = g_get_monotonic_time();
  start_wall_us = g_get_real_time();
  exec_wall_ms = read_exec_wall_ms();
  marks.emplace_back("main_start", wall_ms_of(start_monotonic_us));
#endif
}

void note_launch_step(const char* name) {
#ifdef VELMORA_TEST_HOOKS
  if (start_monotonic_us != 0) mark(name);
#else
  (void)name;
#endif
}

void note_page_requested() {
#ifdef VELMORA_TEST_HOOKS
  static bool noted = false;
  if (noted || start_monotonic_us == 0) return;
  noted = true;
  mark_helper_processes();
  mark("page_requested");
#endif
}

void report_first_frame(GtkWidget* window) {
#ifdef VELMORA_TEST_HOOKS
  const char* path = std::getenv("VELMORA_TEST_LAUNCH_TIMING");
  if (!path || !*path || !window) return;
  GtkWidget* view = GTK_WIDGET(find_web_view(window));
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  if (!view || !clock) return;
  timing_path = path;
  mark("window_shown");
  auto* frame = new FirstFrame{view, clock};
  frame->draw = g_signal_connect_after(view, "draw", G_CALLBACK(on_view_draw), frame);
  frame->after_paint = g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), frame);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
#else
  (void)window;
#endif
}

}  // namespace velmora::platform
