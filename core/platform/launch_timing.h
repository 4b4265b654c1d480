#pragma once
// Launch timing for the launch benchmark (test builds only): when VELMORA_TEST_LAUNCH_TIMING
// names a file, the core keeps there, as one JSON object rewritten at each step, when the process
// started ("process_start", the kernel's start of the process), when main() ran, when the window
// was shown, when the web view first drew itself ("first_frame") and when the first page load
// started, committed and finished, all in milliseconds of the wall clock (the page's clock:
// performance.timeOrigin + performance.now()). Other builds, and runs without the variable, do
// nothing.

typedef struct _GtkWidget GtkWidget;

namespace velmora::platform {

// Samples the clocks; call first thing in main.
void note_launch_start();

// Starts keeping the file for the window just shown.
void report_first_frame(GtkWidget* window);

}  // namespace velmora::platform
