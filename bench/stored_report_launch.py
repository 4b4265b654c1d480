"""The start of the application with a large stored delivery report, in the real web view.

Seeds a profile with a campaign whose stored report holds 50,000 records (about 10 KB of rendered
HTML each, all accepted), restarts the application three times with it and three times with an
empty profile, and reports for each start (min / median / max of the three):
  - first contentful paint of the application page (index.html) and of the same interface on the
    watched test page (testpages/launch.html), and the ratio stored / empty;
  - the longest task on the page's thread while the reports load: the longest gap of a chain of
    zero-delay timers started with the page (and the long tasks, where the web view reports them);
  - when the stored reports' summaries were in place and when every summary was complete;
  - the time to read the full report on demand (as opening its report does), and the longest
    gap meanwhile.
Then, without a goal: resident memory (RSS and PSS from /proc) of the core and the web process of
the empty application and of one with 50,000 contacts and a loaded 10,000-record report, and the
disk use of the 50,000-recipient report (the IndexedDB files under the profile).

Run: tests/e2e/run build/test/core/velmora bench/stored_report_launch.py [RECORDS] [RUNS] [launch]
("launch" leaves out the memory figures)
"""
import os
import shutil
import statistics
import sys
import tempfile
import time

from harness import App, application_processes, call_test_page, wait_until

RECORDS = int(sys.argv[1]) if len(sys.argv) > 1 else 50000
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
# "launch" leaves out the memory figures.
MEMORY = not (len(sys.argv) > 3 and sys.argv[3] == "launch")


def index_paint(app):
    wait_until(lambda: app.driver.execute_script(
        "return document.readyState === 'complete' && !!document.querySelector('#root > *')"), 120, "the application page")
    return app.driver.execute_script(
        "const p = performance.getEntriesByType('paint').find(e => e.name === 'first-contentful-paint');"
        "return p ? p.startTime : null;")


def open_launch(app):
    app.open_page("testpages/launch.html")
    wait_until(lambda: app.driver.execute_script("return !!(window.velmoraTest && document.querySelector('#root > *'))"), 120,
             "the launch page")
    # The summaries first, then (for profiles from before summaries) their completion; then a
    # moment for what the start does after that.
    figures = wait_until(lambda: (lambda f: f if f["summariesCompleteAt"] is not None else None)(call_test_page(app, "figures")), 600,
                       "the delivery reports")
    time.sleep(2)
    return call_test_page(app, "figures")


def data_size(root, only_indexeddb):
    total = 0
    for folder, _, files in os.walk(root):
        if only_indexeddb and "indexeddb" not in folder.lower():
            continue
        for name in files:
            try:
                total += os.path.getsize(os.path.join(folder, name))
            except OSError:
                pass
    return total


def memory():
    figures = {}
    for pid, kind in application_processes():
        values = {}
        try:
            with open("/proc/%d/smaps_rollup" % pid) as rollup:
                for line in rollup:
                    parts = line.split()
                    if parts[0] in ("Rss:", "Pss:"):
                        values[parts[0][:-1]] = int(parts[1]) / 1024.0
        except OSError:
            continue
        entry = figures.setdefault(kind, {"Rss": 0.0, "Pss": 0.0, "count": 0})
        entry["Rss"] += values.get("Rss", 0.0)
        entry["Pss"] += values.get("Pss", 0.0)
        entry["count"] += 1
    return figures


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    return "%.1f / %.1f / %.1f" % (min(values), statistics.median(values), max(values))


def one_start(data_home, campaign_id):
    app = App(data_home)
    try:
        app.driver.set_script_timeout(1800)
        index_fcp = index_paint(app)
        launch = open_launch(app)
        on_demand = call_test_page(app, "loadReport", campaign_id) if campaign_id else None
        return {"index_fcp": index_fcp, "launch": launch, "on_demand": on_demand}
    finally:
        app.quit()


def starts(empty_home, stored_home, campaign_id):
    """The starts of the two profiles, taken in turn, so that a change in the machine's load
    weighs on both alike."""
    empty, stored = [], []
    for _ in range(RUNS):
        empty.append(one_start(empty_home, None))
        stored.append(one_start(stored_home, campaign_id))
    return empty, stored


def describe(label, runs):
    print("%s (min / median / max of %d starts):" % (label, len(runs)))
    print("  first contentful paint, index.html:       %s ms" % spread([r["index_fcp"] for r in runs]))
    print("  first contentful paint, launch page:      %s ms" % spread([r["launch"]["firstContentfulPaint"] for r in runs]))
    print("  longest gap of the page's thread:         %s ms (watched from %s ms)"
          % (spread([r["launch"]["maxGapMs"] for r in runs]), spread([r["launch"]["watchStartedAt"] for r in runs])))
    print("  summaries in place at:                    %s ms" % spread([r["launch"]["reportsHydratedAt"] for r in runs]))
    print("  every summary complete at:                %s ms" % spread([r["launch"]["summariesCompleteAt"] for r in runs]))
    supported = runs[0]["launch"]["longTaskSupported"]
    if supported:
        print("  longest 'longtask' entry:                 %s ms" % spread([max([d for _, d in r["launch"]["longTasks"]] or [0]) for r in runs]))
    else:
        print("  'longtask' entries: not supported by this web view (the gap monitor above stands for them)")
    print("  gaps over 50 ms (start, length), first run: %s" % runs[0]["launch"]["gaps"][:12])
    if runs[0]["on_demand"]:
        print("  full report read on demand:               %s ms (%d records; longest gap meanwhile %s ms)"
              % (spread([r["on_demand"]["ms"] for r in runs]), runs[0]["on_demand"]["records"],
                 spread([r["on_demand"]["maxGapMs"] for r in runs])))
        print("  gaps over 50 ms during the read (from its start, length), per run: %s"
              % [r["on_demand"].get("gaps") for r in runs])


def seed(data_home, records, sent, contacts=0):
    app = App(data_home)
    try:
        app.driver.set_script_timeout(3600)
        index_paint(app)
        app.open_page("testpages/delivery.html")
        wait_until(lambda: app.driver.execute_script("return document.body.dataset.ready === 'true'"), 60, "the delivery page")
        seeded = call_test_page(app, "seedStoredReport", records, sent, contacts)
        time.sleep(1)
        return seeded["campaignId"]
    finally:
        app.quit()


homes = []
try:
    empty_home = tempfile.mkdtemp(prefix="velmora-bench-empty-")
    stored_home = tempfile.mkdtemp(prefix="velmora-bench-stored-")
    homes += [empty_home, stored_home]
    # The empty profile has been started once, as any profile the user has.
    App(empty_home).quit()
    empty_disk = data_size(empty_home, True)
    started = time.monotonic()
    campaign_id = seed(stored_home, RECORDS, RECORDS)
    print("seeded a stored report of %d records in %.0f s" % (RECORDS, time.monotonic() - started))
    stored_disk = data_size(stored_home, True)
    print("disk: IndexedDB files %.1f MB with the %d-record report, %.1f MB empty (profile total %.1f MB)"
          % (stored_disk / 1e6, RECORDS, empty_disk / 1e6, data_size(stored_home, False) / 1e6))

    empty_runs, stored_runs = starts(empty_home, stored_home, campaign_id)
    describe("empty profile", empty_runs)
    describe("profile with a stored %d-record report" % RECORDS, stored_runs)
    ratios = [s["index_fcp"] / statistics.median([e["index_fcp"] for e in empty_runs]) for s in stored_runs if s["index_fcp"]]
    launch_ratios = [s["launch"]["firstContentfulPaint"] / statistics.median([e["launch"]["firstContentfulPaint"] for e in empty_runs])
                     for s in stored_runs if s["launch"]["firstContentfulPaint"]]
    print("FCP ratio stored / empty (each stored start over the empty median): index.html %s, launch page %s"
          % (spread(ratios), spread(launch_ratios)))
    pairs = [s["index_fcp"] / e["index_fcp"] for e, s in zip(empty_runs, stored_runs) if s["index_fcp"] and e["index_fcp"]]
    print("FCP ratio stored / empty, start by start (taken in turn): index.html %s" % spread(pairs))

    # Memory, without a goal: the empty application, and one with 50,000 contacts and a loaded
    # 10,000-record report.
    memory_home = tempfile.mkdtemp(prefix="velmora-bench-memory-")
    homes.append(memory_home)
    memory_campaign = seed(memory_home, 10000, 10000, 50000) if MEMORY else None
    for label, home, campaign in ((("empty application", empty_home, None),
                                   ("50,000 contacts, 10,000-record report loaded", memory_home, memory_campaign)) if MEMORY else ()):
        app = App(home)
        try:
            app.driver.set_script_timeout(1800)
            index_paint(app)
            open_launch(app)
            if campaign:
                loaded = call_test_page(app, "loadReport", campaign)
                print("  the 10,000-record report read on demand: %.0f ms (longest gap meanwhile %.0f ms)" % (loaded["ms"], loaded["maxGapMs"]))
            time.sleep(3)
            figures = memory()
        finally:
            app.quit()
        print("memory, %s: %s" % (label, ", ".join(
            "%s process%s RSS %.0f MB PSS %.0f MB" % (kind, "es" if value["count"] > 1 else "", value["Rss"], value["Pss"])
            for kind, value in sorted(figures.items()))))
finally:
    for home in homes:
        shutil.rmtree(home, ignore_errors=True)
