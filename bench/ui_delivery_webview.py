"""Delivery reports and contacts at scale in the real web view: the save after one batch of 10
sends into a report of 1,000 and of 50,000 records (about 10 KB of rendered HTML each), with their
ratio, and the import of 50,000 contacts into the contact store.

Run: tests/e2e/run build/test/core/velmora bench/ui_delivery_webview.py [CHUNK_SIZE ...]
"""
import sys
import tempfile

from selenium.webdriver.support.ui import WebDriverWait

from harness import App

app = App(tempfile.mkdtemp(prefix="velmora-bench-"))
try:
    app.driver.set_script_timeout(1800)
    app.open_page("testpages/delivery.html")
    WebDriverWait(app.driver, 20).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
    chunk_sizes = [int(size) for size in sys.argv[1:]] or [25]
    for chunk in chunk_sizes:
        figures = {}
        for n in (1000, 50000):
            result = app.driver.execute_async_script(
                "const [n, chunk, done] = arguments; window.velmoraTest.benchBatchSave(n, 21, chunk).then(done, e => done({error: String(e)}));",
                n, chunk)
            if "error" in result:
                raise SystemExit("batch save with %d records failed: %s" % (n, result["error"]))
            figures[n] = result["ms"]
            print("chunks of %d: save of one batch of 10 with %6d records: %.2f ms (median; of which the transaction %.2f ms"
                  " writing %d characters; an empty transaction %.2f ms; runs %s)"
                  % (chunk, n, result["ms"], result["commitMs"], result["writtenCharacters"], result["emptyTransactionMs"],
                     ", ".join("%.1f" % t for t in result["runs"])))
        print("chunks of %d: ratio 50,000 / 1,000: %.2f" % (chunk, figures[50000] / figures[1000]))
    result = app.driver.execute_async_script(
        "const [n, done] = arguments; window.velmoraTest.benchImport(n).then(done, e => done({error: String(e)}));", 50000)
    if "error" in result and result.get("contacts") is None:
        raise SystemExit("import failed: %s" % result["error"])
    print("import of %d contacts: %.1f ms, then its save to the database %.1f ms; persisted: %s%s"
          % (result["contacts"], result["importMs"], result["saveMs"], result["persisted"],
             "" if not result["error"] else " (" + result["error"] + ")"))
finally:
    app.quit()
