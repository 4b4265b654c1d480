"""Time to persist one small change to a partitioned store of 1,000 and of 50,000 records, in
the real web view.

Run: tests/e2e/run build/test/core/velmora bench/ui_persist_webview.py
"""
import tempfile

from selenium.webdriver.support.ui import WebDriverWait

from harness import App

app = App(tempfile.mkdtemp(prefix="velmora-bench-"))
try:
    app.driver.set_script_timeout(900)
    app.open_page("testpages/persistence.html")
    WebDriverWait(app.driver, 20).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
    figures = {}
    for n in (1000, 50000):
        figures[n] = app.driver.execute_async_script(
            "const [n, done] = arguments; window.velmoraTest.benchPersist(n).then(r => done(r.ms));", n)
        print("one small change with %6d records: %.2f ms (median)" % (n, figures[n]))
    print("ratio 50,000 / 1,000: %.2f" % (figures[50000] / figures[1000]))
finally:
    app.quit()
