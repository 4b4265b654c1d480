"""Launch speed in the real window: the web view's first frame against the page's first
contentful paint, both from the start of the process.

Run: tests/e2e/run build/test/core/velmora bench/launch_webview.py [--runs N] [--data DIR] [--against BINARY]

Each run starts the application on a profile of its own: an empty one, or a fresh copy of DIR when
--data names a prepared data directory (the directory XDG_DATA_HOME points at, holding velmora/).
With --against, another build of the application (e.g. the one before a change) is launched in
turn with this one, run for run, so that both see the same load of the machine.

The clock: the core (test builds, VELMORA_TEST_LAUNCH_TIMING) writes when the kernel started the
process and when the window's frame with the web view's first draw had been painted, converted
from the monotonic clock to the wall clock through one pair of readings taken at main(). The page's
first contentful paint is performance.timeOrigin + the paint entry's startTime, which WebKit also
gives on the wall clock. Both sides are on one machine and a few seconds apart, so the wall clock
serves as their common clock.

Other benchmarks measure launch with a prepared profile through measure_launch(data_home), which
starts the application once and hands back the figures of that run.
"""
import argparse
import contextlib
import json
import os
import shutil
import statistics
import sys
import tempfile
import time

import harness
from harness import App

# The page's first contentful paint on the wall clock, or null while there is none yet.
FIRST_CONTENTFUL_PAINT_JS = """
const entry = performance.getEntriesByType('paint').find(e => e.name === 'first-contentful-paint');
if (!entry) return null;
const navigation = performance.getEntriesByType('navigation')[0];
return {fcp: performance.timeOrigin + entry.startTime, timeOrigin: performance.timeOrigin,
        url: location.href, domContentLoaded: navigation ? performance.timeOrigin + navigation.domContentLoadedEventEnd : null};
"""


def measure_launch(data_home, timeout=60):
    """Starts the application once with XDG_DATA_HOME=data_home and returns its launch figures in
    milliseconds from the process start: first_frame, first_contentful_paint, ratio (paint / frame),
    page_part (the paint from the page's navigation start: what the page's own loading takes), and,
    for context, main_start (when main() ran), window_shown, load_started, navigation_start (the
    page's timeOrigin), load_committed and dom_content_loaded."""
    timing_dir = tempfile.mkdtemp(prefix="velmora-launch-")
    timing_file = os.path.join(timing_dir, "timing.json")
    previous = os.environ.get("VELMORA_TEST_LAUNCH_TIMING")
    os.environ["VELMORA_TEST_LAUNCH_TIMING"] = timing_file
    app = None
    try:
        app = App(data_home)
        deadline = time.monotonic() + timeout
        paint = None
        core = {}
        while paint is None or "first_frame" not in core:
            if time.monotonic() > deadline:
                raise RuntimeError("no first contentful paint or no first-frame time within %d s (paint: %r, core: %r)"
                                   % (timeout, paint, core))
            if paint is None:
                paint = app.driver.execute_script(FIRST_CONTENTFUL_PAINT_JS)
            if os.path.exists(timing_file):
                with open(timing_file) as f:
                    core = json.load(f)
            if paint is None or "first_frame" not in core:
                time.sleep(0.02)
        if not paint["url"].startswith("velmora://app/"):
            raise RuntimeError("the window shows %s, not the application's page" % paint["url"])
        # The load's own steps are later than the first frame; wait for the page's load to finish.
        while "load_finished" not in core and time.monotonic() < deadline:
            time.sleep(0.02)
            with open(timing_file) as f:
                core = json.load(f)
    finally:
        if app:
            app.quit()
        if previous is None:
            os.environ.pop("VELMORA_TEST_LAUNCH_TIMING", None)
        else:
            os.environ["VELMORA_TEST_LAUNCH_TIMING"] = previous
        shutil.rmtree(timing_dir, ignore_errors=True)
    start = core["process_start"]
    first_frame = core["first_frame"] - start
    fcp = paint["fcp"] - start
    return {
        "first_frame": first_frame,
        "first_contentful_paint": fcp,
        "ratio": fcp / first_frame,
        "page_part": paint["fcp"] - paint["timeOrigin"],
        "main_start": core["main_start"] - start,
        "navigation_start": paint["timeOrigin"] - start,
        "dom_content_loaded": (paint["domContentLoaded"] - start) if paint["domContentLoaded"] else None,
        "window_shown": core["window_shown"] - start,
        "load_started": core["load_started"] - start if "load_started" in core else None,
        "load_committed": core["load_committed"] - start if "load_committed" in core else None,
        # The core's own steps, in the order they happened, for where the time goes.
        "steps": sorted(((name, value - start) for name, value in core.items() if name != "process_start"),
                        key=lambda item: item[1]),
    }


def fresh_profile(template):
    """An empty data directory, or a copy of `template`, for one run."""
    home = tempfile.mkdtemp(prefix="velmora-bench-launch-")
    if template:
        shutil.copytree(template, home, dirs_exist_ok=True)
    return home


@contextlib.contextmanager
def application_binary(binary):
    """Launches `binary` instead of the harness's application while in effect (None: no change)."""
    previous = harness.BINARY
    if binary:
        harness.BINARY = binary
    try:
        yield
    finally:
        harness.BINARY = previous


def measure_launches(template=None, runs=3, binary=None):
    """Runs measure_launch `runs` times, each on a fresh profile (empty, or a copy of `template`)."""
    results = []
    for _ in range(runs):
        home = fresh_profile(template)
        try:
            with application_binary(binary):
                results.append(measure_launch(home))
        finally:
            shutil.rmtree(home, ignore_errors=True)
    return results


def summary(results, key):
    values = [r[key] for r in results]
    return min(values), statistics.median(values), max(values)


def optional(value):
    return "-" if value is None else "%.0f" % value


def print_results(results, label):
    print("launch, %s, %d runs (ms from process start):" % (label, len(results)))
    for i, r in enumerate(results, 1):
        print("  run %d: first frame %7.1f  first contentful paint %7.1f  ratio %.2f"
              "  (main() %.0f, window shown %.0f, load started %s, navigation start %.0f, load committed %s, DOMContentLoaded %s)"
              % (i, r["first_frame"], r["first_contentful_paint"], r["ratio"], r["main_start"], r["window_shown"],
                 optional(r["load_started"]),
                 r["navigation_start"], optional(r["load_committed"]), optional(r["dom_content_loaded"])))
        print("         steps: " + ", ".join("%s %.0f" % step for step in r["steps"]))
    for key, name, unit in (("first_frame", "web view's first frame", " ms"),
                            ("first_contentful_paint", "first contentful paint", " ms"),
                            ("ratio", "ratio paint / frame", ""),
                            ("page_part", "paint from navigation", " ms")):
        low, median, high = summary(results, key)
        print("  %-24s min %7.2f%s  median %7.2f%s  max %7.2f%s" % (name, low, unit, median, unit, high, unit))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--data", help="a prepared data directory (XDG_DATA_HOME) to copy for each run")
    parser.add_argument("--against", help="another build of the application, launched in turn with this one")
    options = parser.parse_args()
    if options.data and not os.path.isdir(options.data):
        sys.exit("no such data directory: %s" % options.data)
    profile = "profile copied from %s" % options.data if options.data else "empty profile"
    if not options.against:
        print_results(measure_launches(options.data, options.runs), profile)
        return
    other = os.path.realpath(options.against)
    ours, theirs = [], []
    for _ in range(options.runs):
        theirs += measure_launches(options.data, 1, other)
        ours += measure_launches(options.data, 1)
    print_results(theirs, "%s, %s" % (profile, other))
    print_results(ours, "%s, %s" % (profile, harness.BINARY))
    for key, name in (("first_contentful_paint", "first contentful paint"), ("ratio", "ratio paint / frame")):
        low, median, high = summary([{"x": a[key] / b[key]} for a, b in zip(ours, theirs)], "x")
        print("  %s, this build / the other, run by run: min %.2f  median %.2f  max %.2f" % (name, low, median, high))


if __name__ == "__main__":
    main()
