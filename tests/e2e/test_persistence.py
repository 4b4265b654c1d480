"""The interface stores survive a restart of the real application."""
from selenium.webdriver.support.ui import WebDriverWait

from harness import AppTestCase

CALL = """
const [name, done] = arguments;
window.velmoraTest[name]().then(v => done({ok: true, value: v === undefined ? null : v}),
                                e => done({ok: false, error: String(e && e.message || e)}));
"""


class PersistenceTest(AppTestCase):
    def open_test_page(self):
        self.app.open_page("testpages/persistence.html")
        WebDriverWait(self.app.driver, 20).until(
            lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))

    def call(self, name):
        answer = self.app.driver.execute_async_script(CALL, name)
        self.assertTrue(answer["ok"], answer)
        return answer["value"]

    def test_stores_survive_a_restart(self):
        self.start()
        self.open_test_page()
        self.call("writeStores")
        before = self.call("readStores")
        self.assertEqual(len(before["campaigns"]), 2)
        self.assertEqual(len(before["accounts"]), 2)

        self.start()  # quits the first run, starts a second one on the same data directory
        self.open_test_page()
        after = self.call("readStores")
        self.assertEqual(after["loadStates"], {"campaigns": "hydrated", "accounts": "hydrated"})
        self.assertEqual(after["notices"], [])
        self.assertEqual(after["campaigns"], before["campaigns"])
        self.assertEqual(after["accounts"], before["accounts"])
        statuses = sorted(c["status"] for c in after["campaigns"])
        self.assertIn("paused", statuses)
