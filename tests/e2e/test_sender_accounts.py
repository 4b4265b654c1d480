"""A user adds an SMTP sender through the real Sender Accounts page, tests it against the loopback
SMTP server, saves it and sends a test e-mail; after a restart the sender is still there and its
password lives in the credential store, never in the page's storage."""
import email
import email.policy
import glob
import json
import os
import subprocess
import time
import uuid

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

from harness import AppTestCase, start_smtp_peer

PEER_USER = "sender@velmora.test"
PEER_PASSWORD = "correct horse battery"
SMTP_SERVICE = "com.velmora.desktop.smtp"

# Every value the page keeps in IndexedDB, as text.
INDEXED_DB_TEXT = """
const done = arguments[arguments.length - 1];
(async () => {
  const texts = [];
  for (const info of await indexedDB.databases()) {
    const db = await new Promise((resolve, reject) => {
      const request = indexedDB.open(info.name);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    for (const store of db.objectStoreNames) {
      const values = await new Promise((resolve, reject) => {
        const request = db.transaction(store, 'readonly').objectStore(store).getAll();
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      texts.push(info.name + '/' + store + ':' + JSON.stringify(values));
    }
    db.close();
  }
  return texts;
})().then(texts => done({ok: true, texts}), error => done({ok: false, error: String(error)}));
"""


class SenderPageCase(AppTestCase):
    """The Sender Accounts page as a user reaches it, and what the SMTP peer and keyring saw."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.peer_dir, cls.peer = start_smtp_peer(cls)

    # ---- the page, as a user reaches it ----

    @property
    def driver(self):
        return self.app.driver

    def wait(self, condition, timeout=20):
        return WebDriverWait(self.driver, timeout).until(condition)

    def xpath(self, path, within=None):
        return self.wait(lambda d: (within or d).find_element(By.XPATH, path))

    def open_sender_accounts(self):
        button = self.xpath("//nav[@aria-label='Main navigation']//button[normalize-space(.)='Sender Accounts']")
        button.click()
        self.xpath("//div[@class='accounts-page']//h2[normalize-space(.)='Sender Accounts']")

    def dialog(self, title):
        return self.xpath("//div[@role='dialog'][.//h2[normalize-space(.)=%r]]" % title)

    def field(self, dialog, label):
        return self.xpath(".//label[span[normalize-space(.)=%r]]//*[self::input or self::select or self::textarea]" % label, dialog)

    def button(self, within, label):
        return self.xpath(".//button[normalize-space(.)=%r]" % label, within)

    def type_into(self, element, text):
        element.click()
        element.send_keys(Keys.CONTROL, "a")
        element.send_keys(Keys.BACKSPACE)
        element.send_keys(text)

    def wait_for_text(self, within, css, text, timeout=30):
        def found(_):
            elements = within.find_elements(By.CSS_SELECTOR, css)
            return elements and elements[0].text.strip() == text and elements[0]
        try:
            return self.wait(found, timeout)
        except Exception:
            shown = [e.text for e in within.find_elements(By.CSS_SELECTOR, css)]
            self.app.screenshot("sender-accounts-failure.png")
            self.fail("expected %r in %s, found %r" % (text, css, shown))

    def card(self, name):
        return self.xpath("//article[@aria-label=%r]" % name)

    # ---- what the outside world saw ----

    def delivered_to(self, address):
        found = []
        for path in sorted(glob.glob(os.path.join(self.peer["SMTP_STATE_DIR"], "mail", "*.json"))):
            with open(path) as f:
                envelope = json.load(f)
            if address in envelope["rcptTos"]:
                with open(path[:-5] + ".eml", "rb") as f:
                    found.append((envelope, f.read()))
        return found

    def stored_password(self, account):
        result = subprocess.run(["secret-tool", "lookup", "service", SMTP_SERVICE, "account", account],
                                capture_output=True, text=True, check=False)
        return result.stdout if result.returncode == 0 else None

    def stored_attributes(self, account):
        result = subprocess.run(["secret-tool", "search", "--all", "service", SMTP_SERVICE, "account", account],
                                capture_output=True, text=True, check=False)
        attributes = {}
        for line in (result.stdout + result.stderr).splitlines():
            if line.startswith("attribute."):
                name, _, value = line[len("attribute."):].partition(" = ")
                attributes[name] = value
        return attributes

    def peer_logins(self):
        with open(os.path.join(self.peer["SMTP_STATE_DIR"], "events.log")) as f:
            return sum(1 for line in f if line.startswith("auth "))

    def page_storage_texts(self):
        local = self.driver.execute_script("return JSON.stringify(Object.assign({}, window.localStorage));")
        indexed = self.driver.execute_async_script(INDEXED_DB_TEXT)
        self.assertTrue(indexed["ok"], indexed)
        return [local] + indexed["texts"]

    def send_test_email(self, to):
        self.button(self.card("Loopback Sales"), "Send test").click()
        dialog = self.dialog("Send test email")
        recipient = self.field(dialog, "Recipient email *")
        self.assertEqual(recipient.get_attribute("value"), PEER_USER)
        self.type_into(recipient, to)
        self.button(dialog, "Send test email").click()
        self.wait_for_text(dialog, ".account-connection-state", "Email accepted by the SMTP server.")
        self.button(dialog, "Close").click()



class SenderAccountsPageTest(SenderPageCase):
    def test_an_smtp_sender_added_through_the_page_sends_and_survives_a_restart(self):
        self.start()
        self.open_sender_accounts()
        self.button(self.driver, "Add sender account").click()
        chooser = self.dialog("Add a sender account")
        self.xpath(".//section[@aria-label='SMTP']//button[normalize-space(.)='Continue']", chooser).click()

        form = self.dialog("Add sender account")
        self.type_into(self.field(form, "Account name *"), "Loopback Sales")
        self.type_into(self.field(form, "Sender email *"), PEER_USER)
        Select(self.field(form, "Provider")).select_by_value("smtp")
        self.wait(lambda d: not form.find_elements(By.XPATH, ".//label[span[normalize-space(.)='IMAP host *']]"))
        self.type_into(self.field(form, "SMTP host *"), "127.0.0.1")
        self.type_into(self.field(form, "SMTP port *"), self.peer["SMTP_STARTTLS_PORT"])
        self.assertEqual(self.field(form, "SMTP username *").get_attribute("value"), PEER_USER)
        Select(self.field(form, "Connection security")).select_by_value("startTls")
        password = self.xpath(".//input[@id='account-form-password']", form)
        self.type_into(password, PEER_PASSWORD)

        self.button(form, "Test and securely save connection").click()
        self.wait_for_text(form, ".account-connection-state",
                           "SMTP connection verified and the credential was stored securely.")
        self.assertEqual(password.get_attribute("value"), "")
        self.assertEqual(self.stored_password(PEER_USER), PEER_PASSWORD)
        self.button(form, "Add sender account").click()
        self.wait(lambda d: not d.find_elements(By.XPATH, "//div[@role='dialog']"))

        card = self.card("Loopback Sales").get_attribute("textContent")
        self.assertIn(PEER_USER, card)
        self.assertIn("Custom SMTP", card)
        self.assertIn("Connected", card)
        to = "ann-%s@example.com" % uuid.uuid4().hex[:8]
        self.send_test_email(to)
        delivered = self.delivered_to(to)
        self.assertEqual(len(delivered), 1)
        envelope, raw = delivered[0]
        self.assertEqual(envelope["listener"], "starttls")
        self.assertEqual(envelope["mailFrom"], PEER_USER)
        message = email.message_from_bytes(raw, policy=email.policy.default)
        self.assertEqual(message["Subject"], "Connection test \u2014 SMTP")
        self.assertEqual(message["To"].addresses[0].addr_spec, to)
        self.assertEqual(message["Reply-To"].addresses[0].addr_spec, PEER_USER)
        self.assertIn("This is a sender connection test.", message.get_body(("plain",)).get_content())
        self.app.screenshot("sender-accounts-after-send.png")

        # A restart finds the sender in the page's storage and its password only in the keyring.
        self.start()
        self.open_sender_accounts()
        self.assertIn(PEER_USER, self.card("Loopback Sales").get_attribute("textContent"))
        self.assertEqual(self.stored_password(PEER_USER), PEER_PASSWORD)
        texts = self.page_storage_texts()
        self.assertTrue(any(PEER_USER in text for text in texts), texts)
        for text in texts:
            self.assertNotIn(PEER_PASSWORD, text)
        second = "ben-%s@example.com" % uuid.uuid4().hex[:8]
        self.send_test_email(second)
        self.assertEqual(len(self.delivered_to(second)), 1)

        # The password is stored for the server and user it was entered for, and the core sends it
        # to no other: a saved test naming another host is refused and no login reaches the server.
        attributes = self.stored_attributes(PEER_USER)
        self.assertEqual(attributes.get("smtp-host"), "127.0.0.1")
        self.assertEqual(attributes.get("smtp-port"), str(self.peer["SMTP_STARTTLS_PORT"]))
        self.assertEqual(attributes.get("smtp-user"), PEER_USER)
        logins = self.peer_logins()
        elsewhere = {"host": "localhost", "port": int(self.peer["SMTP_STARTTLS_PORT"]), "username": PEER_USER,
                     "password": "", "security": "startTls", "timeoutSeconds": 10}
        refused = self.app.invoke("test_saved_smtp_connection", {"accountKey": PEER_USER, "configuration": elsewhere})
        self.assertFalse(refused["ok"], refused)
        self.assertIn("Enter the password again to use it there.", refused["error"])
        self.assertEqual(self.peer_logins(), logins)


MISSING = "No secure SMTP credential is stored for the selected Sender Account."


class LostPasswordTest(SenderPageCase):
    """A sender whose stored password went missing (a new keyring) is shown the same way by its
    card and by Sender Health, and once the password is entered again every view shows it ready."""

    def sender_record(self):
        now = time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime())
        return {
            "id": "account-1-lost", "name": "Loopback Sales", "email": PEER_USER, "provider": "smtp",
            "status": "connected", "connectionMethod": "smtp", "dailyLimit": 100, "sentToday": 0,
            "sentTodayDate": time.strftime("%Y-%m-%d"), "smtpEnabled": True, "imapEnabled": False,
            "warmupEnabled": False, "smtpHost": "127.0.0.1", "smtpPort": int(self.peer["SMTP_STARTTLS_PORT"]),
            "smtpUsername": PEER_USER, "smtpSecurity": "startTls", "smtpVerified": True, "smtpVerifiedAt": now,
            "imapVerified": False, "oauthConnected": False, "oauthScopes": [], "signature": "", "color": "#31765C",
            "createdAt": now, "updatedAt": now, "totalDeliveryAttempts": 0, "acceptedDeliveries": 0,
            "failedDeliveryAttempts": 0, "consecutiveFailures": 0,
            # As a campaign's preflight leaves a sender whose password it did not find.
            "healthStatus": "needs-attention", "lastPreflightAt": now, "lastPreflightSuccessful": False,
            "lastPreflightMessage": MISSING,
        }

    def open_page(self, label):
        self.xpath("//nav[@aria-label='Main navigation']//button[normalize-space(.)=%r]" % label).click()
        self.wait(lambda d: d.find_element(By.CSS_SELECTOR, "header.topbar h1").get_attribute("textContent").strip() == label)

    def health_card(self):
        return self.xpath("//article[@aria-label=%r]" % ("Health of " + PEER_USER))

    def wait_for(self, element_of, predicate, what):
        try:
            return self.wait(lambda d: predicate(element_of().get_attribute("textContent")))
        except Exception:
            self.app.screenshot("lost-password-failure.png")
            self.fail("%s: %r" % (what, element_of().get_attribute("textContent")))

    def badge(self):
        return self.card("Loopback Sales").find_element(By.CSS_SELECTOR, ".account-status-badge").text.strip()

    def enter_password_again(self):
        self.button(self.card("Loopback Sales"), "Edit").click()
        form = self.dialog("Edit sender account")
        self.type_into(self.xpath(".//input[@id='account-form-password']", form), PEER_PASSWORD)
        self.button(form, "Test and securely save connection").click()
        self.wait_for_text(form, ".account-connection-state", "SMTP connection verified and the credential was stored securely.")
        self.button(form, "Save changes").click()
        self.wait(lambda d: not d.find_elements(By.XPATH, "//div[@role='dialog']"))
        self.assertEqual(self.stored_password(PEER_USER), PEER_PASSWORD)

    def check_campaign_form(self, missing):
        """The campaign form offers the sender as the other views show it: not to be chosen, with
        the reason, while its password is missing; chosen and "Ready" once it is stored."""
        self.open_page("Campaigns")
        self.xpath("//header[@class='campaigns-header']//button[normalize-space(.)='Create campaign']").click()
        form = self.dialog("Create a campaign")
        select = self.field(form, "Sender account")
        option = lambda: self.xpath(".//option[starts-with(normalize-space(.), 'Loopback Sales')]", select)
        self.wait_for(option, lambda text: (MISSING in text) == missing,
                      "the campaign form's sender choice %s the missing password" % ("tells" if missing else "forgets"))
        if missing:
            self.assertEqual(option().get_attribute("disabled"), "true")
            self.xpath(".//button[@aria-label='Close campaign form']", form).click()
        else:
            self.assertIsNone(option().get_attribute("disabled"))
            self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", select)
            Select(select).select_by_value("account-1-lost")
            flags = self.xpath(".//div[@class='campaign-selected-sender-flags']", form)
            self.assertIn("Ready", flags.text)
            self.assertNotIn("Needs attention", flags.text)
            self.xpath(".//button[@aria-label='Close campaign form']", form).click()
            self.button(self.xpath("//div[@role='alertdialog']"), "Discard changes").click()
        self.wait(lambda d: not d.find_elements(By.XPATH, "//div[@role='dialog']"))
        self.open_page("Sender Accounts")

    def test_a_lost_password_shows_in_every_view_until_it_is_entered_again(self):
        self.start()
        self.xpath("//nav[@aria-label='Main navigation']//button")
        saved = self.app.invoke("save_smtp_credential", {"input": {"accountKey": PEER_USER, "password": PEER_PASSWORD}})
        self.assertTrue(saved["ok"], saved)
        self.driver.execute_script(
            "localStorage.setItem('velmora-sender-accounts', JSON.stringify({state: {accounts: [arguments[0]]}, version: 6}));",
            self.sender_record())
        # The next start finds a new keyring: the password is gone, the record does not know it.
        self.app.quit()
        subprocess.run(["secret-tool", "clear", "service", SMTP_SERVICE, "account", PEER_USER], check=True)
        self.assertIsNone(self.stored_password(PEER_USER))
        self.start()
        self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "nav[aria-label='Main navigation'] button"))

        # Sender Health does not call the sender healthy.
        self.open_page("Sender Health")
        self.wait_for(self.health_card, lambda text: MISSING in text and "Needs attention" in text,
                      "Sender Health tells the missing password")
        self.assertNotIn("Sender is ready for normal campaign use.", self.health_card().get_attribute("textContent"))

        # The card says one thing: the sender needs attention, and why; it offers no test send.
        self.open_page("Sender Accounts")
        self.wait_for(lambda: self.card("Loopback Sales"), lambda text: MISSING in text, "the card tells the missing password")
        self.assertEqual(self.badge(), "Needs attention")
        self.assertNotIn("Connected", self.card("Loopback Sales").get_attribute("textContent"))
        self.assertFalse(self.card("Loopback Sales").find_elements(By.XPATH, ".//button[normalize-space(.)='Send test']"))
        self.xpath(".//button[@aria-label='Open actions for Loopback Sales']", self.card("Loopback Sales")).click()
        items = [item.text.strip() for item in self.card("Loopback Sales").find_elements(By.XPATH, ".//*[@role='menuitem']")]
        self.assertTrue(items)
        self.assertNotIn("Send test email", items)
        # The campaign form says the same.
        self.check_campaign_form(missing=True)

        # The password is entered again.
        self.enter_password_again()

        # Every view now shows the sender ready, also after leaving and returning.
        for _ in range(2):
            self.wait_for(lambda: self.card("Loopback Sales"), lambda text: MISSING not in text and "Healthy" in text,
                          "the card forgets the missing password")
            self.assertEqual(self.badge(), "Connected")
            self.open_page("Sender Health")
            self.wait_for(self.health_card, lambda text: MISSING not in text and "Sender is ready for normal campaign use." in text,
                          "Sender Health shows the sender ready")
            self.open_page("Sender Accounts")
        self.check_campaign_form(missing=False)

        # The send-test dialog, asked as it opens, finds the password too.
        self.button(self.card("Loopback Sales"), "Send test").click()
        dialog = self.dialog("Send test email")
        self.wait(lambda d: self.button(dialog, "Send test email").is_enabled())
        self.assertFalse(dialog.find_elements(By.CSS_SELECTOR, ".send-test-readiness"))
        self.assertNotIn(MISSING, dialog.get_attribute("textContent"))
        self.button(dialog, "Close").click()
        self.wait(lambda d: not d.find_elements(By.XPATH, "//div[@role='dialog']"))

        to = "cleo-%s@example.com" % uuid.uuid4().hex[:8]
        self.send_test_email(to)
        self.assertEqual(len(self.delivered_to(to)), 1)

