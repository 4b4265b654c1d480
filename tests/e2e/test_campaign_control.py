"""The campaigns controller of the real application, driven through the overlaps a user can cause,
with the loopback SMTP server as the truth: every recipient gets at most one message.

- "Retry all failed" and "Resume" of the same campaign at once: the start waits for the retries.
- A quit (SIGTERM) while "Retry all failed" has a message in flight, then "Resume" after the restart.
- The scheduler starts a due campaign whose sender check takes seconds (the test page makes it
  take 3 s, as a provider's can); meanwhile the user reschedules it, saves it as a draft or marks
  it completed.
- A scheduled campaign starts, and mailboxes are synced, while another page than Campaigns is
  shown."""
import glob
import json
import os
import signal
import socket
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from harness import CALL, AppTestCase, application_pid, start_smtp_peer

PEER_USER = "sender@velmora.test"
PEER_PASSWORD = "correct horse battery"

PROMPT = "control@velmora.test"
WATCHER = "watcher@velmora.test"  # mailbox sync on, towards an IMAP port where nobody listens
QUITTER = "quitter@velmora.test"  # its own sent-today counter for the quit test


def sender_input(address, port):
    return {
        "name": address.split("@")[0].title(), "email": address, "provider": "smtp", "dailyLimit": 5000,
        "smtpEnabled": True, "imapEnabled": False, "warmupEnabled": False, "smtpHost": "127.0.0.1", "smtpPort": port,
        "smtpUsername": PEER_USER, "smtpSecurity": "none", "smtpVerified": True, "signature": "", "color": "#6F1D1B",
    }


def closed_port():
    """A loopback port where nothing listens (taken and released at once)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class CampaignControlTest(AppTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.peer_dir, cls.peer = start_smtp_peer(cls)
        cls.start()
        cls.app.driver.set_script_timeout(120)

    def setUp(self):
        self.open_test_page()

    def open_test_page(self):
        self.app.open_page("testpages/campaignControl.html")
        WebDriverWait(self.app.driver, 20).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        for address in (PROMPT, WATCHER):
            self.call("addSender", sender_input(address, int(self.peer["SMTP_PLAIN_PORT"])), PEER_PASSWORD)

    def call(self, name, *args):
        answer = self.app.driver.execute_async_script(CALL, name, list(args))
        self.assertTrue(answer["ok"], answer)
        return answer["value"]

    def received(self):
        """Recipient address -> number of messages the server accepted for it."""
        counts = {}
        for path in sorted(glob.glob(os.path.join(self.peer["SMTP_STATE_DIR"], "mail", "*.json"))):
            with open(path) as f:
                for rcpt in json.load(f)["rcptTos"]:
                    counts[rcpt] = counts.get(rcpt, 0) + 1
        return counts

    def received_for(self, prefix):
        return {rcpt: n for rcpt, n in self.received().items() if rcpt.startswith(prefix)}

    def test_retry_all_failed_while_resuming_sends_each_recipient_once(self):
        # "slow" recipients: the server answers the message 0.5 s after receiving it, so the retries
        # are still going when Resume comes.
        recipients = ["slow-retry-%d@example.com" % i for i in range(3)]
        self.call("updateSender", PROMPT, {"smtpPort": closed_port()})
        campaign = self.call("createCampaign", {"name": "Retry and resume", "senderEmail": PROMPT, "recipients": recipients})
        self.call("runWithoutPreflight", campaign)
        state = self.call("campaignState", campaign)
        # The stored password is handed to no server it was not entered for: every send fails at once.
        self.assertEqual([(r["status"], r["errorType"]) for r in state["records"]], [("failed", "smtp")] * 3, state)

        self.call("updateSender", PROMPT, {"smtpPort": int(self.peer["SMTP_PLAIN_PORT"])})
        self.call("retryAllWhileResuming", campaign)
        state = self.call("campaignState", campaign)
        self.assertEqual(self.received_for("slow-retry-"), {address: 1 for address in recipients})
        self.assertEqual([r["status"] for r in state["records"]], ["sent"] * 3, state)
        self.assertEqual(state["retryMessage"], "Retry processing finished. Accepted: 3. Failed: 0.")
        self.assertEqual(state["sentToday"], 3)

    def test_a_quit_during_retry_all_failed_then_resume_sends_each_recipient_once(self):
        # "lag" recipients: the server keeps each message on receipt and answers it 2 s later, so
        # the first retry is in flight when the quit comes.
        recipients = ["lag-quit-%d@example.com" % i for i in range(3)]
        self.call("addSender", sender_input(QUITTER, int(self.peer["SMTP_PLAIN_PORT"])), PEER_PASSWORD)
        self.call("updateSender", QUITTER, {"smtpPort": closed_port()})
        campaign = self.call("createCampaign", {"name": "Quit while retrying", "senderEmail": QUITTER, "recipients": recipients})
        self.call("runWithoutPreflight", campaign)
        state = self.call("campaignState", campaign)
        self.assertEqual([r["status"] for r in state["records"]], ["failed"] * 3, state)

        self.call("updateSender", QUITTER, {"smtpPort": int(self.peer["SMTP_PLAIN_PORT"])})
        pid = application_pid(self.data_home)
        self.call("beginRetryAll", campaign)
        deadline = time.monotonic() + 20
        while not self.received_for("lag-quit-") and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertEqual(self.received_for("lag-quit-"), {recipients[0]: 1})
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 15
        while os.path.exists("/proc/%d" % pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(os.path.exists("/proc/%d" % pid), "the application did not end")

        self.start()
        self.app.driver.set_script_timeout(120)
        self.open_test_page()
        state = self.call("campaignState", campaign)
        # The retry in flight settled and was stored before the application ended; "Retry all
        # failed" stopped before the next recipient.
        self.assertEqual([r["status"] for r in state["records"]], ["sent", "failed", "failed"], state)
        self.assertEqual(self.received_for("lag-quit-"), {recipients[0]: 1})

        self.call("resume", campaign)
        state = self.call("campaignState", campaign)
        self.assertEqual(self.received_for("lag-quit-"), {address: 1 for address in recipients})
        self.assertEqual([r["status"] for r in state["records"]], ["sent"] * 3, state)
        self.assertEqual(state["status"], "completed")
        self.assertEqual(state["sentToday"], 3)

    def test_a_campaign_changed_during_its_slow_scheduled_preflight_is_not_sent(self):
        for how, status in (("reschedule", "scheduled"), ("draft", "draft"), ("complete", "completed")):
            with self.subTest(how):
                prefix = "sched-%s-" % how
                recipients = [prefix + "%d@example.com" % i for i in range(2)]
                campaign = self.call("createCampaign", {
                    "name": "Scheduled " + how, "senderEmail": PROMPT, "recipients": recipients,
                    "scheduledAt": "2025-01-01T00:00:00.000Z"})
                started = time.monotonic()
                self.call("changeDuringScheduledStart", campaign, how)
                elapsed = time.monotonic() - started
                state = self.call("campaignState", campaign)
                # The start waited for the whole connection check before it gave up.
                self.assertGreater(elapsed, 2.5, state)
                self.assertEqual(state["preflight"], "The SMTP sender is configured and has a saved credential.")
                self.assertEqual(self.received_for(prefix), {})
                self.assertEqual(state["status"], status)
                self.assertIsNone(state["job"])
                self.assertEqual(state["records"], [])

    def test_schedules_and_mailbox_sync_run_on_another_page(self):
        recipients = ["elsewhere-%d@example.com" % i for i in range(2)]
        self.call("updateSender", WATCHER, {
            "imapEnabled": True, "imapVerified": True, "imapHost": "127.0.0.1", "imapPort": closed_port(),
            "imapUsername": WATCHER, "imapSecurity": "implicitTls"})
        due = time.time() + 4
        self.call("createCampaign", {
            "name": "Due elsewhere", "senderEmail": WATCHER, "recipients": recipients,
            "scheduledAt": time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime(due))})

        driver = self.app.driver
        self.app.open_page("index.html")
        nav = WebDriverWait(driver, 20).until(
            lambda d: d.find_element(By.XPATH, "//nav[@aria-label='Main navigation']//button[normalize-space(.)='Contacts']"))
        nav.click()

        def watcher():
            accounts = json.loads(driver.execute_script("return window.localStorage.getItem('velmora-sender-accounts');"))
            return next(a for a in accounts["state"]["accounts"] if a["email"] == WATCHER)

        # The first sync pass runs as the application starts; its IMAP port refuses, which the sync
        # books on the sender.
        WebDriverWait(driver, 30).until(lambda _: watcher().get("lastMailboxSyncError"),
                                        "no mailbox sync ran on the Contacts page")
        # The schedule is looked at every 15 s.
        WebDriverWait(driver, 45).until(lambda _: len(self.received_for("elsewhere-")) == 2,
                                        "the scheduled campaign did not start on the Contacts page")
        self.assertGreaterEqual(time.time(), due)
        self.assertEqual(self.received_for("elsewhere-"), {address: 1 for address in recipients})
        self.assertEqual(driver.execute_script("return document.querySelector('.topbar-title h1').textContent"), "Contacts")
