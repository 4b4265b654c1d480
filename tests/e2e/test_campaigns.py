"""A user creates a campaign on the real Campaigns page and starts it: the loopback SMTP server
receives one message per recipient. A bounce and a reply then placed in the sender's inbox on the
loopback dovecot come back onto the delivery records and the contacts within one mailbox sync, and
a second sync changes nothing.

The sender's IMAP login uses the SMTP password stored under the sender's address, so the dovecot
peer gets one more user whose password is the SMTP peer's; both peers share one test CA."""
import email
import email.utils
import email.policy
import glob
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

from harness import PEERS, AppTestCase

PEER_USER = "sender@velmora.test"
PEER_PASSWORD = "correct horse battery"
OUTREACH = "outreach@velmora.test"
CAMPAIGN = "Loopback launch"
AT = "2025-06-01T00:00:00.000Z"
RECIPIENTS = ["ann@client.test", "bob@client.test", "cy@client.test"]
BOUNCED, REPLIED = RECIPIENTS[0], RECIPIENTS[1]

# Every entry of the page's database, key -> parsed value.
DATABASE_ENTRIES = """
const done = arguments[arguments.length - 1];
(async () => {
  const db = await new Promise((resolve, reject) => {
    const request = indexedDB.open('velmora-persistent-storage');
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const entries = await new Promise((resolve, reject) => {
    const store = db.transaction('persisted-state', 'readonly').objectStore('persisted-state');
    const keys = store.getAllKeys();
    const values = store.getAll();
    values.onsuccess = () => resolve(keys.result.map((key, index) => [String(key), values.result[index]]));
    values.onerror = () => reject(values.error);
  });
  db.close();
  return entries;
})().then(entries => done({ok: true, entries}), error => done({ok: false, error: String(error)}));
"""


def template():
    return {
        "id": "template-loopback", "name": "Loopback note", "subject": "Hello {{firstName}}",
        "plainTextContent": "Hi {{firstName}}, a short note from the loopback team.", "htmlContent": "",
        "format": "plain-text", "status": "ready", "attachments": [], "mergeTags": ["firstName"], "previewText": "",
        "senderDisplayNames": [], "appendSenderSignature": False, "deliveryMode": "email", "pdfEmailMessage": "",
        "pdfFileName": "", "category": "", "purpose": "marketing", "includeComplianceFooter": False, "businessName": "",
        "postalAddress": "", "unsubscribeText": "Unsubscribe", "createdAt": AT, "updatedAt": AT,
    }


def contact(index, address):
    return {
        "id": "contact-%d" % index, "email": address, "firstName": address.split("@")[0].title(), "lastName": "Lee",
        "company": "Client", "phone": "", "jobTitle": "", "country": "", "city": "", "tags": [], "listIds": ["list-loopback"],
        "status": "active", "source": "manual", "hasReplied": False, "createdAt": AT, "updatedAt": AT,
    }


def sender(smtp_port, imap_port):
    return {
        "id": "account-loopback", "name": "Loopback Outreach", "email": OUTREACH, "provider": "smtp", "status": "connected",
        "connectionMethod": "smtp", "dailyLimit": 100, "sentToday": 0, "sentTodayDate": "today", "smtpEnabled": True,
        "imapEnabled": True, "warmupEnabled": False, "smtpHost": "127.0.0.1", "smtpPort": smtp_port, "smtpUsername": PEER_USER,
        "smtpSecurity": "startTls", "smtpVerified": True, "imapHost": "127.0.0.1", "imapPort": imap_port,
        "imapUsername": OUTREACH, "imapSecurity": "implicitTls", "imapVerified": True, "imapVerifiedAt": AT,
        "oauthConnected": False, "oauthScopes": [], "signature": "", "color": "#6F1D1B", "createdAt": AT, "updatedAt": AT,
    }


SEED_JS = """
const [seeds] = arguments;
const now = new Date();
const today = [now.getFullYear(), now.getMonth() + 1, now.getDate()].map(p => String(p).padStart(2, '0')).join('-');
for (const account of seeds['velmora-sender-accounts'].state.accounts) account.sentTodayDate = today;
for (const [key, value] of Object.entries(seeds)) window.localStorage.setItem(key, JSON.stringify(value));
"""

BOUNCE = """From: MAILER-DAEMON@mx.client.test (Mail Delivery System)
To: {sender}
Subject: Undelivered Mail Returned to Sender
Date: {date}
Message-ID: <bounce-loopback-1@mx.client.test>
Auto-Submitted: auto-replied
MIME-Version: 1.0
Content-Type: multipart/report; report-type=delivery-status; boundary="dsn-boundary"

--dsn-boundary
Content-Type: text/plain; charset=us-ascii

Your message could not be delivered to one or more recipients.

<{recipient}>: host mx.client.test said: 550 5.1.1 User unknown

--dsn-boundary
Content-Type: message/delivery-status

Reporting-MTA: dns; mx.client.test

Final-Recipient: rfc822; {recipient}
Action: failed
Status: 5.1.1
Diagnostic-Code: smtp; 550 5.1.1 <{recipient}>: Recipient address rejected: User unknown

--dsn-boundary--
"""

REPLY = """From: Bob Lee <{recipient}>
To: {sender}
Subject: Re: Hello Bob
Date: {date}
Message-ID: <reply-loopback-1@client.test>
In-Reply-To: <campaign-message@velmora.test>
MIME-Version: 1.0
Content-Type: text/plain; charset=utf-8

Thanks, that sounds interesting. Can we talk on Thursday?

Bob
"""


def run(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL)


def ports_of(path):
    with open(path) as f:
        return dict(line.strip().split("=", 1) for line in f if "=" in line)


class CampaignsPageTest(AppTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if os.geteuid() != 0:
            raise unittest.SkipTest("the loopback dovecot needs root")
        env = dict(os.environ, VELMORA_PEER_OWNER_PID=str(os.getpid()))
        cls.imap_dir = tempfile.mkdtemp(prefix="velmora-imap-peer-")
        cls.addClassCleanup(shutil.rmtree, cls.imap_dir, ignore_errors=True)
        # dovecot's mail processes run as 65534; they need to reach the users' homes.
        os.chmod(cls.imap_dir, 0o755)
        subprocess.run([os.path.join(PEERS, "imap-peer.sh"), "start", cls.imap_dir], check=True, env=env, stdout=subprocess.DEVNULL)
        cls.addClassCleanup(subprocess.run, [os.path.join(PEERS, "imap-peer.sh"), "stop", cls.imap_dir], check=False)
        cls.imap = ports_of(os.path.join(cls.imap_dir, "ports.env"))

        # One more dovecot user: the sender, with the SMTP peer's password and an empty INBOX.
        home = os.path.join(cls.imap_dir, "dovecot", "home", "outreach")
        cls.maildir = os.path.join(home, "Maildir")
        run("/usr/bin/python3", os.path.join(PEERS, "fill-maildir.py"), cls.maildir)
        run("chown", "-R", "65534:65534", home)
        with open(os.path.join(cls.imap_dir, "dovecot", "users"), "a") as f:
            f.write("%s:{PLAIN}%s:65534:65534::%s::\n" % (OUTREACH, PEER_PASSWORD, home))

        cls.smtp_dir = tempfile.mkdtemp(prefix="velmora-smtp-peer-")
        cls.addClassCleanup(shutil.rmtree, cls.smtp_dir, ignore_errors=True)
        subprocess.run([os.path.join(PEERS, "smtp-peer.sh"), "start", cls.smtp_dir, os.path.join(cls.imap_dir, "pki")],
                       check=True, env=env, stdout=subprocess.DEVNULL)
        cls.addClassCleanup(subprocess.run, [os.path.join(PEERS, "smtp-peer.sh"), "stop", cls.smtp_dir], check=False)
        cls.smtp = ports_of(os.path.join(cls.smtp_dir, "ports.env"))
        os.environ["VELMORA_TEST_CA_FILE"] = cls.imap["VELMORA_IMAP_CA_FILE"]
        cls.addClassCleanup(os.environ.pop, "VELMORA_TEST_CA_FILE", None)

    # ---- the page, as a user reaches it ----

    @property
    def driver(self):
        return self.app.driver

    def wait(self, condition, timeout=30, message=""):
        return WebDriverWait(self.driver, timeout).until(condition, message)

    def xpath(self, path, within=None):
        return self.wait(lambda d: (within or d).find_element(By.XPATH, path), message=path)

    def navigate(self, label):
        self.xpath("//nav[@aria-label='Main navigation']//button[normalize-space(.)=%r]" % label).click()

    def open_campaigns(self):
        self.navigate("Campaigns")
        self.xpath("//div[@class='campaigns-page']//h2[normalize-space(.)='Campaigns']")

    def field(self, dialog, label):
        return self.xpath(".//label[span[normalize-space(.)=%r]]//*[self::input or self::select]" % label, dialog)

    def card(self):
        return self.xpath("//article[@aria-label=%r]" % CAMPAIGN)

    def create_campaign(self):
        self.xpath("//header[@class='campaigns-header']//button[normalize-space(.)='Create campaign']").click()
        form = self.xpath("//div[@role='dialog'][.//h2[normalize-space(.)='Create a campaign']]")
        name = self.field(form, "Campaign name")
        name.click()
        name.send_keys(Keys.CONTROL, "a")
        name.send_keys(CAMPAIGN)
        for label, value in (("Email template", "template-loopback"), ("Sender account", "account-loopback"),
                             ("Contact list", "list-loopback")):
            select = self.field(form, label)
            self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", select)
            Select(select).select_by_value(value)
        submit = self.xpath(".//button[normalize-space(.)='Create draft']", form)
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", submit)
        submit.click()
        self.wait(lambda d: not d.find_elements(By.XPATH, "//h2[normalize-space(.)='Create a campaign']"))

    def send_now(self):
        self.xpath("//button[@aria-label=%r]" % ("Open actions for " + CAMPAIGN)).click()
        self.xpath("//div[@role='menu']//button[normalize-space(.)='Send now']").click()
        # "Confirm before campaign start" is on by default: the final confirmation names the
        # campaign before anything is sent.
        confirm = self.xpath("//div[@role='alertdialog'][.//h2[normalize-space(.)=%r]]" % ("Start \u201c%s\u201d?" % CAMPAIGN))
        self.xpath(".//button[normalize-space(.)='Start sending']", confirm).click()

    # ---- what the page stored, and what the peers saw ----

    def database(self):
        answer = self.driver.execute_async_script(DATABASE_ENTRIES)
        self.assertTrue(answer["ok"], answer)
        return {key: json.loads(value) if isinstance(value, str) else value for key, value in answer["entries"]}

    def stored_records(self):
        entries = self.database()
        records = []
        for key in sorted(entries):
            parts = key.split("/")
            if parts[0] == "velmora-delivery-reports" and len(parts) == 3 and parts[2].isdigit():
                records.extend(entries[key])
        return {record["recipientEmail"]: record for record in records}

    def stored_contacts(self):
        entries = self.database()
        contacts = []
        for key, value in entries.items():
            if key.startswith("velmora-contact-storage/chunk-"):
                contacts.extend(value)
        return {item["email"]: item for item in contacts}

    def stored_sender(self):
        text = self.driver.execute_script("return window.localStorage.getItem('velmora-sender-accounts');")
        return json.loads(text)["state"]["accounts"][0]

    def received(self):
        found = {}
        for path in sorted(glob.glob(os.path.join(self.smtp["SMTP_STATE_DIR"], "mail", "*.json"))):
            with open(path) as f:
                envelope = json.load(f)
            with open(path[:-5] + ".eml", "rb") as f:
                message = email.message_from_bytes(f.read(), policy=email.policy.default)
            for rcpt in envelope["rcptTos"]:
                found.setdefault(rcpt, []).append(message)
        return found

    def deliver_to_inbox(self, index, text):
        name = "%d.M%dP%d.loopback" % (int(time.time()), index, os.getpid())
        path = os.path.join(self.maildir, "new", name)
        with open(path, "w") as f:
            f.write(text.replace("\n", "\r\n"))
        os.chown(path, 65534, 65534)

    def sync_once_more(self):
        """Loads the interface layer again: its first mailbox-sync pass runs as it starts (later
        passes come 60 s after the previous one ended, whatever page is shown)."""
        before = self.stored_sender().get("lastMailboxSyncAt")
        self.app.open_page("index.html")
        self.open_campaigns()
        self.wait(lambda _: self.stored_sender().get("lastMailboxSyncAt") not in (None, before), 60,
                  "no mailbox sync finished; the sender's last error: %r" % self.stored_sender().get("lastMailboxSyncError"))

    def test_a_campaign_sends_to_every_recipient_and_mailbox_events_come_back(self):
        self.start()
        saved = self.app.invoke("save_smtp_credential", {"input": {"accountKey": OUTREACH, "password": PEER_PASSWORD}})
        self.assertTrue(saved["ok"] and saved["value"]["success"], saved)
        seeds = {
            "velmora-sender-accounts": {"version": 6, "state": {"accounts": [sender(int(self.smtp["SMTP_STARTTLS_PORT"]), int(self.imap["VELMORA_IMAP_PORT"]))]}},
            "velmora-template-storage": {"version": 3, "state": {"templates": [template()]}},
            "velmora-contact-storage": {"version": 2, "state": {
                "lists": [{"id": "list-loopback", "name": "Loopback list", "description": "", "color": "#3F6486", "createdAt": AT, "updatedAt": AT}],
                "contacts": [contact(index, address) for index, address in enumerate(RECIPIENTS)],
            }},
        }
        self.driver.execute_script(SEED_JS, seeds)
        self.app.open_page("index.html")
        self.open_campaigns()
        # The first pass runs as the application starts; the inbox is still empty.
        self.wait(lambda _: self.stored_sender().get("lastMailboxSyncAt"), 60,
                  "the first mailbox sync did not finish: %r" % self.stored_sender().get("lastMailboxSyncError"))

        self.create_campaign()
        self.send_now()
        self.wait(lambda _: "Completed" in self.card().text, 60, "the campaign did not complete")
        received = self.received()
        self.assertEqual(sorted(received), sorted(RECIPIENTS))
        for address in RECIPIENTS:
            self.assertEqual(len(received[address]), 1, address)
            message = received[address][0]
            self.assertEqual(message["Subject"], "Hello " + address.split("@")[0].title())
            self.assertIn(OUTREACH, message["From"])
        self.wait(lambda _: {r["status"] for r in self.stored_records().values()} == {"sent"} and len(self.stored_records()) == 3, 30)
        # The sender's counters reach storage with the next change or within half a second.
        self.wait(lambda _: self.stored_sender()["sentToday"] == 3, 10,
                  "the stored sentToday did not reach 3")

        self.deliver_to_inbox(1, BOUNCE.format(sender=OUTREACH, recipient=BOUNCED, date=email.utils.formatdate()))
        self.deliver_to_inbox(2, REPLY.format(sender=OUTREACH, recipient=REPLIED, date=email.utils.formatdate()))
        self.sync_once_more()

        def applied(_):
            records, contacts = self.stored_records(), self.stored_contacts()
            return (records[BOUNCED]["status"] == "bounced" and records[REPLIED]["status"] == "replied"
                    and contacts[BOUNCED]["status"] == "bounced" and contacts[REPLIED]["status"] == "blocked")
        self.wait(applied, 30, "the bounce and the reply did not reach the records and contacts")
        records, contacts = self.stored_records(), self.stored_contacts()
        self.assertEqual(records[BOUNCED]["bounceType"], "hard")
        self.assertIn("User unknown", records[BOUNCED]["lastError"]["message"])
        self.assertEqual(records[REPLIED]["replyType"], "human")
        self.assertEqual(records[REPLIED]["replySubject"], "Re: Hello Bob")
        self.assertEqual(records[RECIPIENTS[2]]["status"], "sent")
        self.assertEqual(contacts[REPLIED]["suppressionReason"], "replied")
        self.assertEqual(contacts[RECIPIENTS[2]]["status"], "active")
        self.assertNotIn("lastMailboxSyncError", self.stored_sender())

        self.sync_once_more()
        time.sleep(1)  # let the stores write whatever the second sync might have changed
        self.assertEqual(self.stored_records(), records)
        self.assertEqual(self.stored_contacts(), contacts)
        self.assertNotIn("lastMailboxSyncError", self.stored_sender())
        self.assertEqual(sorted(self.received()), sorted(RECIPIENTS))
