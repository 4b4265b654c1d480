#pragma once
// Launch timing for the launch benchmark (test builds only): when VELMORA_TEST_LAUNCH_TIMING
// names a file, the core keeps there, as one JSON object rewritten at each step, when the process
// started ("process_start", the kernel's start of the process), when main() ran, when the window
// was shown, when the web view first drew itself ("first_frame") and when the first page load
// started, committed and finished, all in milliseconds of the wall clock (the page's clock:
// performance.timeOrigin + performance.now()); and, to show where the time goes, the start-up's
// own steps, the first request for the page's files and when the web and network processes
// started. Other builds, and runs without the variable, do nothing.

typedef struct _GtkWidget GtkWidget;

namespace velmora::platform {

// Samples the clocks; call first thing in main.
void note_launch_start();

// Records one named step of the start-up (kept in the file from the window's showing on).
void note_launch_step(const char* name);

// Records the first request for the page's files, with the start of the web and network
// processes.
void note_page_requested();

// Starts keeping the file for the window just shown.
void report_first_frame(GtkWidget* window);

}  // namespace velmora::platform
