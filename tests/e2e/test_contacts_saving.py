"""Contacts imported through the real Contacts page are kept: an import refused by a full disk is
saved once there is room again (by the store's own retries or at the quit), a quit with the
import still unsaved asks first, and "Import complete" is shown only once the import is stored,
so a kill right after it loses nothing.

The full disk is a small tmpfs mounted on the data folder ($XDG_DATA_HOME/velmora) and filled
with a file (mounting needs root: the tests skip with a message where it is refused)."""
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from harness import AppTestCase, application_pid

COUNT = 3000

CALL = """
const args = Array.from(arguments);
const done = args.pop();
const name = args.shift();
window.velmoraTest[name](...args).then(v => done({ok: true, value: v === undefined ? null : v}),
                                       e => done({ok: false, error: String(e && e.message || e)}));
"""

# The text of the open import dialog's result heading and alert, or nulls.
DIALOG_STATE = """
const dialog = document.querySelector('.import-contacts-modal');
const heading = dialog && dialog.querySelector('.contacts-import-result h3');
const alert = dialog && dialog.querySelector('[role=alert]');
return {heading: heading ? heading.textContent : null, alert: alert ? alert.textContent : null};
"""

# Marks the moment the import dialog first says "Import complete".
WATCH_COMPLETE = """
window.__importComplete = false;
new MutationObserver((_, observer) => {
  const heading = document.querySelector('.import-contacts-modal .contacts-import-result h3');
  if (heading && heading.textContent === 'Import complete') {
    window.__importComplete = true;
    observer.disconnect();
  }
}).observe(document.body, {subtree: true, childList: true, characterData: true});
"""


def write_csv(folder, prefix, count):
    path = os.path.join(folder, prefix + ".csv")
    with open(path, "w") as f:
        f.write("Email,First Name,Company\n")
        for index in range(count):
            f.write("%s%d@example.com,Name%d,Company %d\n" % (prefix, index, index, index % 17))
    return path


def process_tree(pid):
    """The process and every process below it (the web view's helpers)."""
    found = [pid]
    for child in subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split():
        found += process_tree(int(child))
    return found


def wait_until_gone(pid, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and os.path.exists("/proc/%d" % pid):
        time.sleep(0.1)
    return not os.path.exists("/proc/%d" % pid)


class ContactsImportCase(AppTestCase):
    """Drives the application's own Contacts page; reads what is stored through the contacts test page."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.files = tempfile.mkdtemp(prefix="velmora-e2e-files-")
        cls.addClassCleanup(shutil.rmtree, cls.files, ignore_errors=True)

    def open_contacts_page(self):
        self.app.open_page("index.html")
        driver = self.app.driver
        WebDriverWait(driver, 20).until(lambda d: d.find_element(
            By.XPATH, "//nav[@aria-label='Main navigation']//button[normalize-space(.)='Contacts']")).click()
        WebDriverWait(driver, 20).until(lambda d: d.find_elements(By.CSS_SELECTOR, ".contacts-page"))

    def import_csv(self, path, rows):
        """Imports the file through the page's CSV dialog; returns once the import has started."""
        driver = self.app.driver
        driver.find_element(By.XPATH, "//header[@class='contacts-header']//button[normalize-space(.)='Import CSV']").click()
        driver.find_element(By.CSS_SELECTOR, ".import-contacts-modal input[type=file]").send_keys(path)
        WebDriverWait(driver, 30).until(lambda d: d.find_elements(
            By.XPATH, "//div[@aria-label='CSV summary']//strong[translate(normalize-space(.), ',.\u00a0\u202f', '')='%d']" % rows))
        driver.find_element(By.XPATH, "//div[contains(@class,'import-contacts-modal')]//button[normalize-space(.)='Import contacts']").click()

    def dialog_outcome(self, seconds=60):
        """Waits for the dialog's result and gives its heading and alert text."""
        state = {}

        def shown(driver):
            state.update(driver.execute_script(DIALOG_STATE))
            return state["heading"] is not None

        WebDriverWait(self.app.driver, seconds, poll_frequency=0.1).until(shown)
        return state

    def stored_contacts(self):
        """What the running application loads from its stored contacts (through the contacts test page)."""
        self.app.open_page("testpages/contacts.html")
        WebDriverWait(self.app.driver, 20).until(
            lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        self.app.driver.set_script_timeout(120)
        answer = self.app.driver.execute_async_script(CALL, "readContacts")
        self.assertTrue(answer["ok"], answer)
        return answer["value"]


class SmallDataDiskCase(ContactsImportCase):
    """The data folder on a 96 MB tmpfs that the test can fill; the quit question answered from a file."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.data_folder = os.path.join(cls.data_home, "velmora")
        os.makedirs(cls.data_folder)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=96m", "tmpfs", cls.data_folder],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            shutil.rmtree(cls.data_home, ignore_errors=True)
            raise unittest.SkipTest(
                "cannot mount a tmpfs on the data folder (needs root): " + (mounted.stderr.strip() or "refused"))
        # After tearDownClass has quit the application (class clean-ups run last, newest first).
        cls.addClassCleanup(shutil.rmtree, cls.data_home, ignore_errors=True)
        cls.addClassCleanup(subprocess.run, ["umount", "-l", cls.data_folder], check=False)
        cls.answers = os.path.join(cls.files, "quit-answers")
        open(cls.answers, "w").close()
        os.environ["VELMORA_TEST_QUIT_ANSWERS"] = cls.answers
        cls.addClassCleanup(os.environ.pop, "VELMORA_TEST_QUIT_ANSWERS", None)

    def fill_disk(self):
        filler = os.path.join(self.data_folder, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            for size in (1 << 20, 4096, 1):
                try:
                    while True:
                        os.write(fd, b"\0" * size)
                except OSError:
                    pass
        finally:
            os.close(fd)
        self.addCleanup(lambda: os.path.exists(filler) and os.remove(filler))
        self.assertEqual(shutil.disk_usage(self.data_folder).free, 0)

    def free_disk(self):
        os.remove(os.path.join(self.data_folder, "filler"))

    def questions_asked(self):
        if not os.path.exists(self.answers + ".log"):
            return []
        with open(self.answers + ".log") as f:
            return [json.loads(line) for line in f if line.strip()]

    def import_while_full(self, prefix):
        """Imports COUNT contacts through the page with the disk full; checks the dialog says they are not saved."""
        self.start()
        self.open_contacts_page()
        csv = write_csv(self.files, prefix, COUNT)
        self.fill_disk()
        self.import_csv(csv, COUNT)
        outcome = self.dialog_outcome()
        self.app.screenshot("contacts-import-disk-full.png")
        self.assertEqual(outcome["heading"], "Import not saved yet", outcome)
        self.assertEqual(
            outcome["alert"],
            "Velmora could not save this import: there is not enough free space on the disk where Velmora keeps its "
            "data (%s). The contacts stay in this window, and Velmora keeps trying to save them; if you quit before "
            "they are saved, they are lost." % self.data_folder)
        # The frame says so too.
        notices = self.app.driver.execute_script(
            "return [...document.querySelectorAll('.storage-notice')].map((n) => n.textContent);")
        self.assertTrue(any(n.startswith("Changes could not be savedVelmora could not save your contacts: there is not enough "
                                         "free space") for n in notices), notices)

    def assert_stored_after_restart(self, prefix):
        self.start()
        stored = self.stored_contacts()
        self.assertEqual(stored["loadState"], "hydrated")
        self.assertEqual(stored["count"], COUNT)
        self.assertEqual(stored["distinctAddresses"], COUNT)
        self.assertEqual(stored["first"]["email"], "%s0@example.com" % prefix)
        self.assertEqual(stored["last"]["email"], "%s%d@example.com" % (prefix, COUNT - 1))
        self.assertEqual(stored["notices"], [])


class ImportSavedOnceSpaceIsFreedTest(SmallDataDiskCase):
    def test_an_import_refused_by_a_full_disk_is_saved_when_space_is_freed_just_before_a_clean_quit(self):
        self.import_while_full("freed")
        self.free_disk()
        pid = application_pid(self.data_home)
        os.kill(pid, signal.SIGTERM)
        self.assertTrue(wait_until_gone(pid), "the application did not quit")
        self.assertEqual(self.questions_asked(), [])
        self.assert_stored_after_restart("freed")


class QuitAsksWhileTheImportIsUnsavedTest(SmallDataDiskCase):
    def test_a_quit_with_the_import_unsaved_asks_the_user_who_stays_and_the_import_is_saved_later(self):
        with open(self.answers, "w") as f:
            f.write("stay\n")
        self.import_while_full("asked")
        pid = application_pid(self.data_home)
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not self.questions_asked():
            time.sleep(0.1)
        asked = self.questions_asked()
        self.assertEqual(len(asked), 1, asked)
        self.assertEqual(asked[0]["answer"], "stay")
        self.assertEqual(
            asked[0]["question"],
            "Velmora could not save your contacts: there is not enough free space on the disk where Velmora keeps its "
            "data (%s).\n\nIf you quit now, these changes are lost. Stay to keep them in this window: Velmora keeps "
            "trying and saves them as soon as there is free space on the disk." % self.data_folder)
        # The user stayed: the window is still there with the import in it.
        time.sleep(1)
        self.assertTrue(os.path.exists("/proc/%d" % pid), "the application quit although the user chose to stay")
        self.assertEqual(self.app.driver.execute_script(DIALOG_STATE)["heading"], "Import not saved yet")

        # Space comes back: the store's own retries save the import, and the dialog says so.
        self.free_disk()
        WebDriverWait(self.app.driver, 45, poll_frequency=0.2).until(
            lambda d: d.execute_script(DIALOG_STATE)["heading"] == "Import complete")
        self.assertIsNone(self.app.driver.execute_script(DIALOG_STATE)["alert"])

        # Now a quit has nothing to ask.
        os.kill(pid, signal.SIGTERM)
        self.assertTrue(wait_until_gone(pid), "the application did not quit")
        self.assertEqual(len(self.questions_asked()), 1)
        self.assert_stored_after_restart("asked")


class ImportCompleteMeansStoredTest(ContactsImportCase):
    def test_a_kill_as_soon_as_import_complete_shows_loses_nothing(self):
        count = 5000
        self.start()
        self.open_contacts_page()
        csv = write_csv(self.files, "killed", count)
        self.app.driver.execute_script(WATCH_COMPLETE)
        pid = application_pid(self.data_home)
        processes = process_tree(pid)  # the application and the web view's processes
        self.import_csv(csv, count)
        deadline = time.monotonic() + 60
        complete = False
        while not complete and time.monotonic() < deadline:
            complete = self.app.driver.execute_script("return window.__importComplete")
        # A hard kill of all of them, the moment the dialog said so.
        for process in processes:
            try:
                os.kill(process, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.assertTrue(complete, "the import never completed")
        self.assertTrue(wait_until_gone(pid, 10))

        self.start()
        stored = self.stored_contacts()
        self.assertEqual(stored["loadState"], "hydrated")
        self.assertEqual(stored["count"], count)
        self.assertEqual(stored["last"]["email"], "killed%d@example.com" % (count - 1))
