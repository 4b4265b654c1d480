"""Delivery reports and contacts at scale in the real web view: the save after one batch of 10
sends into a report of 1,000 and of 50,000 records (about 10 KB of rendered HTML each), with their
ratio, and the import of 50,000 contacts into the contact store.

The two reports are kept in IndexedDB databases of their own and saved turn by turn (1,000 then
50,000, then 50,000 then 1,000, ...), so that the machine's load at any moment falls on both sizes
alike; each figure is the median of 41 saves. As performance.now() counts whole milliseconds in
this web view, the ratio of the interquartile means (the mean of the middle half of the saves) is
printed too: it moves in finer steps than the ratio of the medians. --sequential times them one after the other in the
application's database (21 saves each), as the benchmark did before.

Run: tests/e2e/run build/test/core/velmora bench/ui_delivery_webview.py [--sequential] [CHUNK_SIZE ...]
"""
import sys
import tempfile

from selenium.webdriver.support.ui import WebDriverWait

from harness import App



def interquartile_mean(values):
    ordered = sorted(values)
    quarter = len(ordered) // 4
    kept = ordered[quarter:len(ordered) - quarter]
    return sum(kept) / len(kept)


app = App(tempfile.mkdtemp(prefix="velmora-bench-"))
try:
    app.driver.set_script_timeout(1800)
    app.open_page("testpages/delivery.html")
    WebDriverWait(app.driver, 20).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
    arguments = sys.argv[1:]
    sequential = "--sequential" in arguments
    chunk_sizes = [int(size) for size in arguments if size != "--sequential"] or [25]
    sizes = (1000, 50000)
    for chunk in chunk_sizes:
        if sequential:
            results = [app.driver.execute_async_script(
                "const [n, chunk, done] = arguments; window.velmoraTest.benchBatchSave(n, 21, chunk).then(done, e => done({error: String(e)}));",
                n, chunk) for n in sizes]
        else:
            results = app.driver.execute_async_script(
                "const [sizes, chunk, done] = arguments;"
                " window.velmoraTest.benchBatchSavesSideBySide(sizes, 41, chunk).then(done, e => done({error: String(e)}));",
                list(sizes), chunk)
            if "error" in results:
                raise SystemExit("batch saves failed: %s" % results["error"])
        figures = {}
        middle = {}
        for n, result in zip(sizes, results):
            if "error" in result:
                raise SystemExit("batch save with %d records failed: %s" % (n, result["error"]))
            figures[n] = result["ms"]
            middle[n] = interquartile_mean(result["runs"])
            print("chunks of %d: save of one batch of 10 with %6d records: %.2f ms (median; of which the transaction %.2f ms"
                  " writing %d characters; an empty transaction %.2f ms; runs %s)"
                  % (chunk, n, result["ms"], result["commitMs"], result["writtenCharacters"], result["emptyTransactionMs"],
                     ", ".join("%.1f" % t for t in result["runs"])))
        print("chunks of %d: ratio 50,000 / 1,000: %.2f (of the interquartile means %.2f ms / %.2f ms: %.2f)"
              % (chunk, figures[50000] / figures[1000], middle[50000], middle[1000], middle[50000] / middle[1000]))
    result = app.driver.execute_async_script(
        "const [n, done] = arguments; window.velmoraTest.benchImport(n).then(done, e => done({error: String(e)}));", 50000)
    if "error" in result and result.get("contacts") is None:
        raise SystemExit("import failed: %s" % result["error"])
    print("import of %d contacts: %.1f ms, then its save to the database %.1f ms; persisted: %s%s"
          % (result["contacts"], result["importMs"], result["saveMs"], result["persisted"],
             "" if not result["error"] else " (" + result["error"] + ")"))
finally:
    app.quit()
