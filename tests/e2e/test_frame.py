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


class ReportDownloadTest(AppTestCase):
    """The Analytics page says its report was saved only once the shell has saved it, and a save
    that failed says so once. BLOCKED: the Downloads folder cannot be written (it is a plain file,
    which stops root as well as any user)."""

    BLOCKED = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.home = tempfile.mkdtemp(prefix="velmora-home-")
        cls.addClassCleanup(shutil.rmtree, cls.home, ignore_errors=True)
        for name, value in (("HOME", cls.home), ("XDG_CONFIG_HOME", os.path.join(cls.home, ".config"))):
            cls.addClassCleanup(os.environ.__setitem__, name, os.environ[name]) if name in os.environ \
                else cls.addClassCleanup(os.environ.pop, name, None)
            os.environ[name] = value
        cls.folder = os.path.join(cls.home, "Downloads")
        if cls.BLOCKED:
            with open(cls.folder, "w") as f:
                f.write("not a folder\n")
        cls.start()

    def body_text(self):
        return self.app.driver.execute_script("return document.body.textContent")

    def download_text_report(self):
        driver = self.app.driver
        WebDriverWait(driver, 20).until(
            lambda d: d.find_elements(By.CSS_SELECTOR, "nav[aria-label='Main navigation'] button"))
        driver.find_element(By.XPATH, "//nav[@aria-label='Main navigation']//button[normalize-space(.)='Analytics']").click()
        WebDriverWait(driver, 10).until(lambda d: d.find_elements(By.XPATH, "//button[normalize-space(.)='Full report']"))
        driver.find_element(By.XPATH, "//button[normalize-space(.)='Full report']").click()
        WebDriverWait(driver, 5).until(lambda d: d.find_elements(By.XPATH, "//*[@role='menuitem'][contains(., 'Download TXT')]"))
        driver.find_element(By.XPATH, "//*[@role='menuitem'][contains(., 'Download TXT')]").click()

    def notice(self):
        return WebDriverWait(self.app.driver, 20).until(
            lambda d: d.find_elements(By.CSS_SELECTOR, ".analytics-export-toast"))[0]

    def test_the_report_notice_follows_the_save(self):
        self.download_text_report()
        notice = self.notice()
        if not self.BLOCKED:
            WebDriverWait(self.app.driver, 20).until(lambda d: os.path.isdir(self.folder) and any(
                n.endswith(".txt") and os.path.getsize(os.path.join(self.folder, n)) > 0 for n in os.listdir(self.folder)))
            self.assertIn("TXT analytics report downloaded to your Downloads folder.", notice.text)
            self.assertIn("is-success", notice.get_attribute("class"))
            # The page's own notice tells it; the shell's general one does not say it again.
            self.assertNotIn("Saved velmora-", self.body_text())
            return
        self.assertIn("is-error", notice.get_attribute("class"))
        self.assertIn("Analytics export failed", notice.text)
        self.assertRegex(notice.text, r"Export failed: Could not save velmora-[^ ]+\.txt to %s" % self.folder)
        text = self.body_text()
        self.assertNotIn("downloaded to your Downloads folder", text)
        self.assertEqual(text.count("Could not save"), 1, text)
        with open(self.folder) as f:
            self.assertEqual(f.read(), "not a folder\n")


class BlockedReportDownloadTest(ReportDownloadTest):
    BLOCKED = True
