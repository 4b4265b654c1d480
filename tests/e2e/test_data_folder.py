"""The data folder gives back the room of a deleted campaign: the real application sends a campaign
with personalised messages in its own stores, deletes it as the Campaigns page does, and the data
folder, measured with `du`, returns to its size from before the campaign once the application has
started again. A restart without deleting anything keeps every stored record."""
import glob
import os
import sqlite3
import subprocess
import time

from selenium.webdriver.support.ui import WebDriverWait

from harness import CALL, AppTestCase

RECIPIENTS = 6000


def du(folder):
    return int(subprocess.run(["du", "-s", "--block-size=1", folder], capture_output=True, text=True, check=True).stdout.split()[0])


class DataFolderTest(AppTestCase):
    def start_page(self, page=None):
        app = self.start()
        app.driver.set_script_timeout(600)
        WebDriverWait(app.driver, 60).until(
            lambda d: d.execute_script("return document.readyState === 'complete' && !!document.querySelector('#root > *')"))
        if page:
            app.open_page(page)
            WebDriverWait(app.driver, 30).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        return app

    def call(self, name, *args):
        answer = self.app.driver.execute_async_script(CALL, name, list(args))
        self.assertTrue(answer["ok"], answer)
        return answer["value"]

    def stop(self):
        self.app.quit()
        type(self).app = None
        time.sleep(0.5)

    def database_files(self):
        return glob.glob(os.path.join(self.data_home, "velmora", "databases", "indexeddb", "**", "IndexedDB.sqlite3"), recursive=True)

    def free_bytes(self):
        total = 0
        for path in self.database_files():
            with sqlite3.connect(path) as db:
                total += db.execute("PRAGMA freelist_count").fetchone()[0] * db.execute("PRAGMA page_size").fetchone()[0]
        return total

    def test_deleting_a_sent_campaign_gives_its_room_back(self):
        self.start_page("testpages/delivery.html")
        kept = self.call("seedSentCampaign", 300, 100)
        self.stop()
        before = du(self.data_home)

        self.start_page("testpages/delivery.html")
        sent = self.call("seedSentCampaign", RECIPIENTS, 500)
        self.stop()
        after_campaign = du(self.data_home)
        self.assertGreater(after_campaign - before, 2_000_000)

        # Read back after a restart: every message byte for byte.
        self.start_page("testpages/delivery.html")
        self.assertEqual(self.call("checkSentCampaign", sent["campaignId"]), {"records": RECIPIENTS, "sent": RECIPIENTS, "sameContent": True})
        removed = self.call("removeCampaign", sent["campaignId"])
        self.assertFalse(removed["left"])
        self.assertLess(removed["maxGapMs"], 200)
        self.stop()
        # The web view keeps the freed pages in its file.
        self.assertGreater(self.free_bytes(), 2_000_000)

        self.start_page("testpages/delivery.html")
        self.assertEqual(self.call("checkSentCampaign", kept["campaignId"]), {"records": 300, "sent": 300, "sameContent": True})
        self.stop()
        after_compaction = du(self.data_home)
        self.assertLess(self.free_bytes(), 1_000_000)
        self.assertLess(after_compaction - before, 1_000_000, (before, after_campaign, after_compaction))
