"""Search keystrokes in the Contacts page with 100,000 contacts, in the real window: the time from
each key's keydown to the frame that shows its result ("N contacts shown" with the right N, drawn
and laid out), typed one key at a time through WebDriver as a user types, over three runs of the
application on the same data. Goal: every keystroke under 100 ms.

Run: tests/e2e/run build/test/core/velmora bench/contacts_search_webview.py [--contacts N] [--runs N]
"""
import argparse
import functools
import shutil
import statistics
import tempfile
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

from harness import CALL, App

parser = argparse.ArgumentParser()
parser.add_argument("--contacts", type=int, default=100_000)
parser.add_argument("--runs", type=int, default=3)
parser.add_argument("--settle", type=float, default=1.0, help="seconds between the page showing the contacts and the first key")
parser.add_argument("--phases", action="store_true", help="also print where each key's time goes: to the frame, style and layout (forced in the frame's callback), the rest")
options = parser.parse_args()
print = functools.partial(print, flush=True)

# Typed and then erased key by key: each key changes the number of contacts shown, so the frame
# that shows its result can be told apart.
WORDS = ["4217", "9876"]

# Watches the page: keydown starts the clock; when the shown count reads the expected text, the
# next frame is awaited (requestAnimationFrame, then a task after that frame's rendering).
WATCH_JS = """
const bench = window.__searchBench = {keydown: 0, committed: 0, frame: 0, laidOut: 0, shown: 0, expected: null, phases: arguments[0]};
document.addEventListener('keydown', () => { bench.keydown = performance.now(); bench.committed = 0; bench.shown = 0; }, true);
const check = () => {
  if (bench.expected === null || bench.committed) return;
  const count = document.querySelector('.contacts-shown-count');
  if (!count || count.textContent !== bench.expected) return;
  bench.committed = performance.now();
  requestAnimationFrame(() => {
    bench.frame = performance.now();
    // With --phases the frame's style and layout are done here, so their time can be told from the painting's.
    if (bench.phases) { void document.body.offsetHeight; }
    bench.laidOut = performance.now();
    setTimeout(() => { bench.shown = performance.now(); }, 0);
  });
};
new MutationObserver(check).observe(document.querySelector('.contacts-page'), {subtree: true, childList: true, characterData: true});
"""

WAIT_JS = """
const done = arguments[arguments.length - 1];
const bench = window.__searchBench;
const deadline = performance.now() + 20000;
const poll = () => {
  if (bench.shown) done({committed: bench.committed - bench.keydown, frame: bench.frame - bench.keydown, laidOut: bench.laidOut - bench.keydown, shown: bench.shown - bench.keydown});
  else if (performance.now() > deadline) done(null);
  else setTimeout(poll, 5);
};
poll();
"""


def fields(index):
    """The searched texts, lower-cased, of the contact the test page's CSV makes for `index`."""
    return [
        "person%d@example.com" % index, "name%d" % index, "family %d" % (index % 311),
        "company %d, ltd" % (index % 97), "engineer", "india", "city %d" % (index % 13), "active",
        "lead batch %d" % (index % 5), "large import",
    ]


def shown_text(query, haystacks):
    wanted = query.strip().lower()
    count = len(haystacks) if not wanted else sum(1 for texts in haystacks if any(wanted in text for text in texts))
    return "%d %s" % (count, "contact shown" if count == 1 else "contacts shown")


def keystrokes(haystacks):
    """(key, expected text) for each key of every word typed and erased."""
    steps = []
    previous = shown_text("", haystacks)
    for word in WORDS:
        queries = [word[:length] for length in range(1, len(word) + 1)] + [word[:length] for length in range(len(word) - 1, -1, -1)]
        keys = list(word) + [Keys.BACKSPACE] * len(word)
        for key, query in zip(keys, queries):
            expected = shown_text(query, haystacks)
            if expected == previous:
                raise SystemExit("the query %r shows as many contacts as the one before: choose other words" % query)
            steps.append((key, query, expected))
            previous = expected
    return steps


def open_contacts(app, count):
    driver = app.driver
    WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.CSS_SELECTOR, "nav[aria-label='Main navigation'] button"))
    driver.find_element(By.XPATH, "//nav[@aria-label='Main navigation']//button[normalize-space(.)='Contacts']").click()
    # The figure as the page's locale writes it: digits, perhaps grouped.
    WebDriverWait(driver, 120).until(lambda d: d.execute_script(
        "const figure = document.querySelector('.contact-summary-card strong');"
        "return figure ? figure.textContent.replace(/\\D/g, '') : ''") == str(count))
    WebDriverWait(driver, 30).until(lambda d: d.execute_script(
        "const c = document.querySelector('.contacts-shown-count'); return c && c.textContent"))
    time.sleep(options.settle)


haystacks = [fields(index) for index in range(options.contacts)]
steps = keystrokes(haystacks)
data_home = tempfile.mkdtemp(prefix="velmora-bench-")
results = []
try:
    app = App(data_home)
    try:
        app.driver.set_script_timeout(900)
        app.open_page("testpages/contacts.html")
        WebDriverWait(app.driver, 20).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        print("importing %s contacts..." % "{:,}".format(options.contacts))
        answer = app.driver.execute_async_script(CALL, "importCsv", [options.contacts])
        if not answer["ok"] or answer["value"]["imported"] != options.contacts:
            raise SystemExit("the import failed: %r" % answer)
    finally:
        app.quit()

    for run in range(1, options.runs + 1):
        app = App(data_home)
        try:
            app.driver.set_script_timeout(60)
            app.driver.set_window_size(1280, 800)
            open_contacts(app, options.contacts)
            print("run %d: the Contacts page shows %s contacts" % (run, "{:,}".format(options.contacts)))
            app.driver.execute_script(WATCH_JS, options.phases)
            search = app.driver.find_element(By.CSS_SELECTOR, "input[aria-label='Search contacts']")
            search.click()
            times = []
            for key, query, expected in steps:
                app.driver.execute_script("window.__searchBench.expected = arguments[0];", expected)
                search.send_keys(key)
                figure = app.driver.execute_async_script(WAIT_JS)
                if figure is None:
                    raise SystemExit("run %d: %r never showed %r" % (run, query, expected))
                times.append(figure["shown"])
                print("run %d  %-5r %-22s script and commit %6.1f ms, shown %6.1f ms" % (run, query, expected, figure["committed"], figure["shown"]))
                if options.phases:
                    print("        to the frame %6.1f ms, style and layout %6.1f ms, paint and the rest %6.1f ms"
                          % (figure["frame"] - figure["committed"], figure["laidOut"] - figure["frame"], figure["shown"] - figure["laidOut"]))
            results.extend(times)
            print("run %d: min %.1f ms, median %.1f ms, max %.1f ms over %d keystrokes"
                  % (run, min(times), statistics.median(times), max(times), len(times)))
        finally:
            app.quit()
    print("all %d runs with %s contacts: min %.1f ms, median %.1f ms, max %.1f ms over %d keystrokes (goal: max under 100 ms)"
          % (options.runs, "{:,}".format(options.contacts), min(results), statistics.median(results), max(results), len(results)))
finally:
    shutil.rmtree(data_home, ignore_errors=True)
