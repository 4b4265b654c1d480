"""The application frame in the real window: navigation to every page, both themes, downloads."""
import os
import shutil
import tempfile

from selenium.common.exceptions import JavascriptException, NoSuchFrameException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from harness import AppTestCase

PAGES = ["Home", "Campaigns", "Contacts", "Sender Accounts", "Warm-up", "AI Studio", "Call Center", "Analytics",
         "Sender Health", "Templates", "Settings"]


class FrameTest(AppTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.start()

    # A command that meets the page while it unloads (after a reload) fails; the wait asks again.
    RELOADING = (NoSuchFrameException, JavascriptException)

    def wait_for_frame(self):
        WebDriverWait(self.app.driver, 20, ignored_exceptions=self.RELOADING).until(
            lambda d: d.find_elements(By.CSS_SELECTOR, "nav[aria-label='Main navigation'] button"))

    def test_every_page_is_reachable_from_the_navigation(self):
        self.wait_for_frame()
        driver = self.app.driver
        for label in PAGES:
            with self.subTest(page=label):
                button = driver.find_element(
                    By.XPATH, "//nav[@aria-label='Main navigation']//button[normalize-space(.)=%r]" % label)
                button.click()
                WebDriverWait(driver, 5).until(
                    lambda d: d.find_element(By.CSS_SELECTOR, "header.topbar h1").get_attribute("textContent").strip()
                    == label)

    def test_light_and_dark_frame(self):
        self.wait_for_frame()
        driver = self.app.driver
        self.assertNotEqual(driver.execute_script("return document.documentElement.dataset.theme"), "dark")
        self.app.screenshot("frame-home-light.png")
        driver.execute_script("""
            const key = 'velmora-settings-v1';
            const stored = JSON.parse(localStorage.getItem(key) || '{"state":{"settings":{}},"version":3}');
            stored.state.settings = stored.state.settings || {};
            stored.state.settings.application = {...(stored.state.settings.application || {}), theme: 'dark'};
            localStorage.setItem(key, JSON.stringify(stored));
            window.velmoraBeforeReload = true;
            location.reload();
        """)
        # The page that answers is the reloaded one, not the one still unloading.
        WebDriverWait(driver, 20, ignored_exceptions=self.RELOADING).until(
            lambda d: d.execute_script("return window.velmoraBeforeReload !== true"))
        self.wait_for_frame()
        WebDriverWait(driver, 5).until(lambda d: d.execute_script("return document.documentElement.dataset.theme") == "dark")
        self.app.screenshot("frame-home-dark.png")


class DownloadsTest(AppTestCase):
    """An export with no download folder configured lands in ~/Downloads, and the page says so."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.home = tempfile.mkdtemp(prefix="velmora-home-")
        cls.addClassCleanup(shutil.rmtree, cls.home, ignore_errors=True)
        for name, value in (("HOME", cls.home), ("XDG_CONFIG_HOME", os.path.join(cls.home, ".config"))):
            cls.addClassCleanup(os.environ.__setitem__, name, os.environ[name]) if name in os.environ \
                else cls.addClassCleanup(os.environ.pop, name, None)
            os.environ[name] = value
        cls.start()

    def test_a_download_lands_in_the_downloads_folder_and_is_named_in_a_notice(self):
        driver = self.app.driver
        WebDriverWait(driver, 20).until(
            lambda d: d.find_elements(By.CSS_SELECTOR, "nav[aria-label='Main navigation'] button"))
        folder = os.path.join(self.home, "Downloads")
        for expected in ("report.csv", "report (1).csv"):
            driver.execute_script("""
                const a = document.createElement('a');
                a.href = URL.createObjectURL(new Blob(['id,name\\n1,Ann\\n'], {type: 'text/csv'}));
                a.download = 'report.csv';
                document.body.append(a); a.click(); a.remove();""")
            path = os.path.join(folder, expected)
            WebDriverWait(driver, 20).until(lambda d: os.path.exists(path) and os.path.getsize(path) > 0)
            with open(path) as f:
                self.assertEqual(f.read(), "id,name\n1,Ann\n")
            WebDriverWait(driver, 20).until(
                lambda d: "Saved %s" % expected in d.execute_script("return document.body.textContent"))
            self.assertIn("In " + folder, driver.execute_script("return document.body.textContent"))
        self.assertFalse([n for n in os.listdir(self.home) if n.endswith(".csv")], "nothing lands in the bare home folder")
