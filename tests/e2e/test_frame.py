"""The application frame in the real window: navigation to every page and both themes."""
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

    def wait_for_frame(self):
        WebDriverWait(self.app.driver, 20).until(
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
            location.reload();
        """)
        self.wait_for_frame()
        WebDriverWait(driver, 5).until(lambda d: d.execute_script("return document.documentElement.dataset.theme") == "dark")
        self.app.screenshot("frame-home-dark.png")
