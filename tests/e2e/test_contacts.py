"""50,000 contacts imported in the real web view are all there after the application restarts:
the contact store keeps them in the web view's IndexedDB, far beyond localStorage's quota."""

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from harness import AppTestCase, application_pid, wait_for_exit

CALL = """
const args = Array.from(arguments);
const done = args.pop();
const name = args.shift();
window.velmoraTest[name](...args).then(v => done({ok: true, value: v === undefined ? null : v}),
                                       e => done({ok: false, error: String(e && e.message || e)}));
"""

COUNT = 50000


class ContactsTestCase(AppTestCase):
    """The contacts test page in the real window; each test class has its own data directory."""

    def open_test_page(self):
        self.app.open_page("testpages/contacts.html")
        WebDriverWait(self.app.driver, 20).until(
            lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))

    def call(self, name, *args):
        answer = self.app.driver.execute_async_script(CALL, name, *args)
        self.assertTrue(answer["ok"], answer)
        return answer["value"]


class ContactsAcrossRestartTest(ContactsTestCase):
    def test_fifty_thousand_contacts_survive_a_restart(self):
        self.start()
        self.app.driver.set_script_timeout(300)
        self.open_test_page()
        imported = self.call("importCsv", COUNT)
        self.assertEqual(imported["imported"], COUNT)
        print("\nimport of %d contacts in the web view: read %.0f ms, import %.0f ms, save %.0f ms, total %.0f ms"
              % (COUNT, imported["readMs"], imported["importMs"], imported["saveMs"], imported["totalMs"]))
        before = self.call("readContacts")
        self.assertEqual(before["notices"], [])

        self.start()  # quits the first run, starts a second one on the same data directory
        self.app.driver.set_script_timeout(300)
        self.open_test_page()
        after = self.call("readContacts")
        print("load of %d contacts after the restart: %.0f ms after the page started" % (after["count"], after["loadMs"]))
        self.assertEqual(after["loadState"], "hydrated")
        self.assertEqual(after["notices"], [])
        self.assertEqual(after["count"], COUNT)
        self.assertEqual(after["distinctAddresses"], COUNT)
        self.assertEqual(after["inList"], COUNT)
        self.assertEqual(after["lists"], ["Large import"])
        self.assertEqual(after["first"], before["first"])
        self.assertEqual(after["last"], before["last"])
        self.assertEqual(after["first"]["email"], "person0@example.com")
        self.assertEqual(after["last"]["email"], "person%d@example.com" % (COUNT - 1))
        self.assertEqual(after["last"]["company"], "Company %d, Ltd" % ((COUNT - 1) % 97))

        # The application's own Contacts page shows them too.
        self.app.driver.get("velmora://app/index.html")
        nav = WebDriverWait(self.app.driver, 20).until(lambda d: d.find_element(
            By.XPATH, "//nav[@aria-label='Main navigation']//button[normalize-space(.)='Contacts']"))
        nav.click()
        # The figure is grouped by the system locale: compare its digits.
        total = "return (document.querySelector('.contact-summary-grid .contact-summary-card strong') || {}).textContent || '';"
        try:
            WebDriverWait(self.app.driver, 60).until(
                lambda d: "".join(ch for ch in d.execute_script(total) if ch.isdigit()) == str(COUNT))
        finally:
            self.app.screenshot("contacts-after-restart.png")


class ContactsSavedAtQuitTest(ContactsTestCase):
    def test_contacts_imported_just_before_quitting_are_kept(self):
        # The quit comes in the same moment as the import: the application lets the page finish
        # saving before it ends.
        self.start()
        self.app.driver.set_script_timeout(300)
        self.open_test_page()
        count = 20000
        pid = application_pid(self.data_home)
        self.app.driver.execute_async_script(
            "const [n, done] = arguments; window.velmoraTest.importCsvAndQuit(n).then(done, e => done(String(e)));", count)
        # The application ends by itself once the page has saved (WebDriver's own quit would kill it).
        self.assertTrue(wait_for_exit(pid, 30), "the application did not quit")
        self.start()
        self.app.driver.set_script_timeout(300)
        self.open_test_page()
        after = self.call("readContacts")
        self.assertEqual(after["loadState"], "hydrated")
        self.assertEqual(after["count"], count)

