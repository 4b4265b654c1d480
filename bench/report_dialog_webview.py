"""The delivery report of a large campaign in the real window: opening, searching, scrolling,
filtering, exporting and closing it, and the web process's memory meanwhile.

Seeds a profile with 100,000 contacts and a campaign whose stored report holds 50,000 records
(about 10 KB of rendered HTML each, as bench/stored_report_launch.py does), then, in each of three
runs (a fresh start of the application each time), goes to the Campaigns page and measures:
  - click on the card's "Report" to the report's summary, first rows and search box in the page
    (and painted);
  - the longest task on the page's thread meanwhile and in the 1.5 s after: the longest gap of a
    chain of zero-delay timers started in the page (WebKit has no 'longtask' entries);
  - a search keystroke ("recipient-4999" to "recipient-49999") to its result painted, and the
    clearing of the search to every record painted;
  - scrolling the table through the report, and filtering by status: the longest gap;
  - the CSV and JSON exports: click to the file complete in the Downloads folder, and the longest
    gap meanwhile;
  - the web process's resident memory (RSS) on the Campaigns page before opening, at most while
    the report is open and searched (and then exported), and 15 s after closing it; then at most
    while it is opened, read whole and closed twice more, and 15 s after that;
  - then the campaign details' Recipients tab (first rows, search, clearing), its Analytics tab
    and the Analytics page: time and longest task.
Prints min / median / max of the runs. The goals (issue): 0.5 s to the first rows, no task over
200 ms, a keystroke and a clearing within 200 ms, exports that finish, under 1 GB resident.

Run: tests/e2e/run build/test/core/velmora bench/report_dialog_webview.py [RECORDS] [CONTACTS] [RUNS]
"""
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

from harness import App, application_processes, wait_until

RECORDS = int(sys.argv[1]) if len(sys.argv) > 1 else 50000
CONTACTS = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 3

CALL = """
const [name, args, done] = arguments;
window.velmoraTest[name](...args).then(value => done({ok: true, value}), error => done({ok: false, error: String(error && error.message || error)}));
"""

# The gap probe: a chain of zero-delay timers; a gap between two of its turns is a task that held
# the page's thread that long.
PROBE = """
if (!window.__gap) {
  const probe = window.__gap = {max: 0, last: performance.now()};
  const tick = () => {
    const now = performance.now();
    probe.max = Math.max(probe.max, now - probe.last);
    probe.last = now;
    setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
}
window.__gap.max = 0;
"""

# Runs ACTION (statements) in the page, then waits until READY (an expression) holds and the next
# frame is painted; answers the time from before the action and the longest gap until `settle` ms
# after that. (The page's policy forbids eval: the two are put into the script's own text.)
MEASURE = PROBE + """
const [settle, done] = arguments;
const started = window.__started = performance.now();
(() => { ACTION })();
const check = () => {
  let ok = false;
  try { ok = !!(READY); } catch (e) { ok = false; }
  if (!ok) { setTimeout(check, 0); return; }
  requestAnimationFrame(() => setTimeout(() => {
    const ms = performance.now() - started;
    setTimeout(() => done({ms, maxGapMs: window.__gap.max}), settle);
  }, 0));
};
check();
"""

GAP_SINCE = "return window.__gap ? window.__gap.max : null;"

SET_INPUT = """
const input = document.querySelector('.delivery-report-toolbar input');
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, %s);
input.dispatchEvent(new Event('input', {bubbles: true}));
"""

SET_FILTER = """
const select = document.querySelector('.delivery-report-toolbar select');
Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, %s);
select.dispatchEvent(new Event('change', {bubbles: true}));
"""

ROWS = "document.querySelectorAll('.delivery-report-table tbody tr[aria-rowindex]')"
COUNT = "(document.querySelector('.delivery-report-count') || {}).textContent"


def js_string(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def progress(text):
    print("  . " + text, flush=True)


def web_rss_mb():
    """The resident memory of the application's web processes, in MB."""
    total = 0.0
    for pid, kind in application_processes():
        if kind != "web":
            continue
        try:
            with open("/proc/%d/status" % pid) as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1]) / 1024.0
        except OSError:
            continue
    return total


class RssWatch:
    """Samples the web process's RSS every 200 ms and keeps the highest."""

    def __init__(self):
        self.peak = 0.0
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            self.peak = max(self.peak, web_rss_mb())
            time.sleep(0.2)

    def stop(self):
        self.running = False
        self.thread.join()
        return self.peak


def measure(app, action, ready, settle=0):
    return app.driver.execute_async_script(MEASURE.replace("ACTION", action).replace("READY", ready), settle)


def seed(data_home):
    app = App(data_home)
    try:
        app.driver.set_script_timeout(3600)
        # The start page's stores are loaded before the test page opens (on a busy machine they
        # take longer than the harness waits).
        wait_until(lambda: app.driver.execute_script(
            "return document.readyState === 'complete' && !!document.querySelector('#root > *')"), 120, "the application")
        time.sleep(8)
        app.open_page("testpages/delivery.html")
        wait_until(lambda: app.driver.execute_script("return document.body.dataset.ready === 'true'"), 60, "the delivery page")
        result = app.driver.execute_async_script(CALL, "seedStoredReport", [RECORDS, RECORDS, CONTACTS])
        if not result["ok"]:
            raise SystemExit("seeding failed: " + result["error"])
        time.sleep(1)
        return result["value"]["campaignId"]
    finally:
        app.quit()


def downloaded(folder, extension, started):
    """(seconds from `started` to the last growth of the file, its size) once the one file of
    `extension` in the folder has stopped growing for 2 s (the shell writes it as it comes), else
    None."""
    names = [name for name in os.listdir(folder) if name.endswith(extension)]
    if not names:
        return None
    path = os.path.join(folder, names[0])
    size, changed = os.path.getsize(path), os.path.getmtime(path)
    if size == 0 or time.time() - changed < 2.0:
        return None
    return changed - started, size


def export(app, button, extension, downloads):
    for name in os.listdir(downloads):
        os.remove(os.path.join(downloads, name))
    app.driver.execute_script(PROBE)
    started = time.time()
    app.driver.execute_script(
        "[...document.querySelectorAll('.delivery-report-header-actions button')].find(b => b.textContent.trim() === %s).click();"
        % js_string(button))
    seconds, size = wait_until(lambda: downloaded(downloads, extension, started), 600, "the %s file" % button)
    # The button is ready again once the page is done with the export.
    wait_until(lambda: app.driver.execute_script(
        "return [...document.querySelectorAll('.delivery-report-header-actions button')].every(b => !b.disabled);"), 60,
        "the export buttons")
    return {"ms": seconds * 1000, "maxGapMs": app.driver.execute_script(GAP_SINCE), "mb": size / 1e6}


def one_run(data_home, home):
    downloads = os.path.join(home, "Downloads")
    os.makedirs(downloads, exist_ok=True)
    app = App(data_home)
    figures = {}
    try:
        app.driver.set_script_timeout(600)
        wait_until(lambda: app.driver.execute_script(
            "return document.readyState === 'complete' && !!document.querySelector('#root > *')"), 120, "the application")
        app.driver.execute_script(
            "[...document.querySelectorAll('nav[aria-label=\"Main navigation\"] button')].find(b => b.textContent.includes('Campaigns')).click();")
        wait_until(lambda: app.driver.execute_script(
            "return [...document.querySelectorAll('.campaign-card button')].some(b => b.textContent.trim() === 'Report');"), 120,
            "the campaign card's Report button")
        time.sleep(5)
        figures["rssBefore"] = web_rss_mb()
        watch = RssWatch()

        opened = measure(app,
                         "[...document.querySelectorAll('.campaign-card button')].find(b => b.textContent.trim() === 'Report').click();",
                         "document.querySelector('.delivery-report-summary') && document.querySelector('.delivery-report-toolbar input') && "
                         + ROWS + ".length > 0", 1500)
        figures["open"] = opened
        figures["rowsInPage"] = app.driver.execute_script("return " + ROWS + ".length;")
        # The whole report read: the search opens and the count says how many are visible.
        clicked = app.driver.execute_script("return window.__started;")
        app.driver.execute_script(PROBE)
        wait_until(lambda: app.driver.execute_script(
            "const input = document.querySelector('.delivery-report-toolbar input');"
            "return !!input && !input.disabled && / visible$/.test(" + COUNT + " || '');"), 600, "the whole report")
        figures["loaded"] = {"ms": app.driver.execute_script("return performance.now() - %f;" % clicked),
                             "maxGapMs": max(opened["maxGapMs"], app.driver.execute_script(GAP_SINCE))}
        figures["countText"] = app.driver.execute_script("return " + COUNT + ";")
        progress("opened: %s; read whole: %s; %s" % (opened, figures["loaded"], figures["countText"]))
        time.sleep(1)

        measure(app, SET_INPUT % js_string("recipient-4999"), COUNT + " !== undefined", 300)
        before = app.driver.execute_script("return " + COUNT + ";")
        figures["keystroke"] = measure(app, SET_INPUT % js_string("recipient-49999"),
                                       COUNT + " !== %s" % js_string(before), 300)
        figures["keystrokeResult"] = app.driver.execute_script("return " + COUNT + ";")
        figures["clear"] = measure(app, SET_INPUT % js_string(""),
                                   COUNT + " === %s" % js_string(figures["countText"]), 300)
        progress("keystroke %s (%s), clear %s" % (figures["keystroke"], figures["keystrokeResult"], figures["clear"]))

        # Scrolling through the table, ten steps.
        app.driver.execute_script(PROBE)
        for step in range(1, 11):
            app.driver.execute_script(
                "const box = document.querySelector('.delivery-report-table-wrap'); box.scrollTop = box.scrollHeight * %f;" % (step / 10.0))
            time.sleep(0.1)
        figures["scrollGapMs"] = app.driver.execute_script(GAP_SINCE)
        figures["filter"] = measure(app, SET_FILTER % js_string("failed"), COUNT + " !== %s" % js_string(figures["countText"]), 300)
        measure(app, SET_FILTER % js_string("all"), COUNT + " === %s" % js_string(figures["countText"]), 300)

        progress("scroll %s, filter %s" % (figures["scrollGapMs"], figures["filter"]))
        figures["rssSearched"] = watch.peak
        figures["csv"] = export(app, "CSV", ".csv", downloads)
        progress("csv %s" % figures["csv"])
        figures["json"] = export(app, "JSON", ".json", downloads)
        progress("json %s" % figures["json"])
        figures["rssOpen"] = watch.stop()

        app.driver.execute_script("document.querySelector('button[aria-label=\"Close delivery report\"]').click();")
        wait_until(lambda: app.driver.execute_script("return !document.querySelector('.delivery-report-modal');"), 30, "the report to close")
        time.sleep(15)
        figures["rssAfter"] = web_rss_mb()
        progress("rss before %.0f, open %.0f, after %.0f MB" % (figures["rssBefore"], figures["rssOpen"], figures["rssAfter"]))

        # Opened, read whole and closed twice more: what a read leaves behind adds up.
        watch = RssWatch()
        for _ in range(2):
            app.driver.execute_script(
                "[...document.querySelectorAll('.campaign-card button')].find(b => b.textContent.trim() === 'Report').click();")
            wait_until(lambda: app.driver.execute_script(
                "const input = document.querySelector('.delivery-report-toolbar input');"
                "return !!input && !input.disabled && / visible$/.test(" + COUNT + " || '');"), 600, "the whole report again")
            app.driver.execute_script("document.querySelector('button[aria-label=\"Close delivery report\"]').click();")
            wait_until(lambda: app.driver.execute_script("return !document.querySelector('.delivery-report-modal');"), 30,
                       "the report to close")
        figures["rssReopened"] = watch.stop()
        time.sleep(15)
        figures["rssAfterReopened"] = web_rss_mb()
        progress("rss opened twice more %.0f, after %.0f MB" % (figures["rssReopened"], figures["rssAfterReopened"]))

        # The campaign details: its Recipients and Analytics tabs, then the Analytics page.
        app.driver.execute_script("document.querySelector('.campaign-card button[aria-label^=\"Open actions for\"]').click();")
        figures["details"] = measure(app,
                                     "[...document.querySelectorAll('[role=menuitem], .campaign-card button')].find(b => b.textContent.trim() === 'View campaign details').click();",
                                     "document.querySelector('.campaign-detail-shell')", 1000)
        figures["recipients"] = measure(app,
                                        "[...document.querySelectorAll('.campaign-detail-shell button')].find(b => b.textContent.trim() === 'Recipients').click();",
                                        "document.querySelectorAll('.campaign-recipients-table tbody tr[aria-rowindex]').length > 0", 1000)
        search = ("const input = document.querySelector('.campaign-recipients-tab input');"
                  "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, %s);"
                  "input.dispatchEvent(new Event('input', {bubbles: true}));")
        counted = "(document.querySelector('.campaign-recipients-tab .campaign-detail-count') || {}).textContent"
        # The tab shows its first rows while the rest is read; its search waits for every record:
        # from 1 s after the first rows to every record in the tab, and the longest task meanwhile.
        figures["recipientsRead"] = measure(app, "", "(" + counted + " || '').endsWith(' visible')", 300)
        all_count = app.driver.execute_script("return " + counted + ";")
        figures["recipientsSearch"] = measure(app, search % js_string("recipient-49999"), counted + " !== %s" % js_string(all_count), 300)
        figures["recipientsClear"] = measure(app, search % js_string(""), counted + " === %s" % js_string(all_count), 300)
        figures["analyticsTab"] = measure(app,
                                          "[...document.querySelectorAll('.campaign-detail-shell button')].find(b => b.textContent.trim() === 'Analytics').click();",
                                          "document.querySelector('.campaign-analytics-tab')", 1000)
        app.driver.execute_script("document.querySelector('button[aria-label=\"Close campaign details\"]').click();")
        time.sleep(1)
        figures["analyticsPage"] = measure(app,
                                           "[...document.querySelectorAll('nav[aria-label=\"Main navigation\"] button')].find(b => b.textContent.includes('Analytics')).click();",
                                           "document.querySelector('.analytics-dashboard') && [...document.querySelectorAll('.analytics-dashboard td')].some(td => td.textContent.includes('Stored'))", 1500)
        progress("details, tabs and page: %s" % {k: figures[k] for k in ("details", "recipients", "recipientsRead", "recipientsSearch", "recipientsClear", "analyticsTab", "analyticsPage")})
        return figures
    finally:
        app.quit()
        shutil.rmtree(downloads, ignore_errors=True)


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    return "%.0f / %.0f / %.0f" % (min(values), statistics.median(values), max(values))


homes = []
saved_home = os.environ.get("HOME")
try:
    data_home = tempfile.mkdtemp(prefix="velmora-bench-report-")
    user_home = tempfile.mkdtemp(prefix="velmora-bench-home-")
    homes += [data_home, user_home]
    started = time.monotonic()
    seed(data_home)
    print("seeded %d contacts and a stored report of %d records in %.0f s" % (CONTACTS, RECORDS, time.monotonic() - started), flush=True)
    # Downloads land in the home folder's Downloads of the application's user.
    os.environ["HOME"] = user_home
    runs = [one_run(data_home, user_home) for _ in range(RUNS)]
    print("the %d-record report, min / median / max of %d runs:" % (RECORDS, RUNS))
    print("  click to summary, first rows and search box:   %s ms (goal 500)" % spread([r["open"]["ms"] for r in runs]))
    print("  longest task while opening (+1.5 s):           %s ms (goal 200)" % spread([r["open"]["maxGapMs"] for r in runs]))
    print("  click to the whole report read (search open):  %s ms" % spread([r["loaded"]["ms"] for r in runs]))
    print("  longest task until then:                       %s ms (goal 200)" % spread([r["loaded"]["maxGapMs"] for r in runs]))
    print("  rows in the page / visible:                    %s / %s" % (runs[0]["rowsInPage"], runs[0]["countText"]))
    print("  search keystroke to result:                    %s ms (goal 200; %s)" % (spread([r["keystroke"]["ms"] for r in runs]), runs[0]["keystrokeResult"]))
    print("  longest task of the keystroke:                 %s ms" % spread([r["keystroke"]["maxGapMs"] for r in runs]))
    print("  clearing the search to every record:           %s ms (goal 200)" % spread([r["clear"]["ms"] for r in runs]))
    print("  longest task of the clearing:                  %s ms" % spread([r["clear"]["maxGapMs"] for r in runs]))
    print("  longest task while scrolling:                  %s ms" % spread([r["scrollGapMs"] for r in runs]))
    print("  status filter to result / longest task:        %s ms / %s ms" % (spread([r["filter"]["ms"] for r in runs]), spread([r["filter"]["maxGapMs"] for r in runs])))
    for kind in ("csv", "json"):
        print("  %s export to the file complete:               %s ms (%.0f MB); longest task %s ms"
              % (kind.upper(), spread([r[kind]["ms"] for r in runs]), runs[0][kind]["mb"], spread([r[kind]["maxGapMs"] for r in runs])))
    for key, label in (("details", "campaign details opened"), ("recipients", "Recipients tab to first rows"),
                       ("recipientsRead", "Recipients tab, the rest read (from 1 s after)"),
                       ("recipientsSearch", "Recipients tab search to result"), ("recipientsClear", "Recipients tab clearing"),
                       ("analyticsTab", "Analytics tab shown"), ("analyticsPage", "Analytics page to its campaign row")):
        print("  %-46s %s ms; longest task %s ms" % (label + ":", spread([r[key]["ms"] for r in runs]), spread([r[key]["maxGapMs"] for r in runs])))
    print("  web process RSS before opening:                %s MB" % spread([r["rssBefore"] for r in runs]))
    print("  web process RSS at most, opened and searched:  %s MB (goal under 1024)" % spread([r["rssSearched"] for r in runs]))
    print("  web process RSS at most, with the exports:     %s MB" % spread([r["rssOpen"] for r in runs]))
    print("  web process RSS 15 s after closing:            %s MB" % spread([r["rssAfter"] for r in runs]))
    print("  web process RSS at most, opened twice more:    %s MB" % spread([r["rssReopened"] for r in runs]))
    print("  web process RSS 15 s after closing again:      %s MB" % spread([r["rssAfterReopened"] for r in runs]))
finally:
    if saved_home is not None:
        os.environ["HOME"] = saved_home
    for home in homes:
        shutil.rmtree(home, ignore_errors=True)
