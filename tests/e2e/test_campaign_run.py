"""Campaigns run through the real application: its own campaigns controller (the one the Campaigns
page uses) runs them over the real stores, and the orchestrator sends through the real sending
service and core to the loopback SMTP peer, with three senders of which one fails authentication
and one recipient the server refuses. The server's mail is the truth the delivery records are
checked against.

Also: HTML drawn into a recipient's PDF runs none of its scripts."""
import email
import email.policy
import glob
import json
import os
import re
import shutil
import tempfile

from selenium.webdriver.support.ui import WebDriverWait

from harness import CALL, AppTestCase, http_server, start_smtp_peer

PEER_USER = "sender@velmora.test"
PEER_PASSWORD = "correct horse battery"

ALPHA = "alpha@velmora.test"      # STARTTLS, right password
BRAVO = "bravo@velmora.test"      # implicit TLS, a password the server refuses (535)
CHARLIE = "charlie@velmora.test"  # no TLS (loopback), right password
SENDERS = [ALPHA, BRAVO, CHARLIE]

USER_PAUSE = ("The campaign was paused safely. Any messages already in the active batch were allowed to settle; "
              "queued recipients remain ready to resume.")


def sender_input(address, port, security):
    return {
        "name": address.split("@")[0].title(),
        "email": address,
        "provider": "smtp",
        "dailyLimit": 5000,
        "smtpEnabled": True,
        "imapEnabled": False,
        "warmupEnabled": False,
        "smtpHost": "127.0.0.1",
        "smtpPort": port,
        "smtpUsername": PEER_USER,
        "smtpSecurity": security,
        "smtpVerified": True,
        "signature": "Regards,\n%s desk" % address.split("@")[0].title(),
        "color": "#6F1D1B",
    }


def audience(tag, count, reject_at):
    """`count` eligible recipients (the one at `reject_at` is refused by the server with 550), and
    three contacts that must get no record: an unsubscribed one, an address without a dot after
    the "@", and the first address again in other letter case."""
    eligible = []
    for i in range(count):
        local = ("reject-%s-%03d" if i == reject_at else "r-%s-%03d") % (tag, i)
        eligible.append({"email": "%s@example.com" % local, "firstName": "Ann%03d" % i})
    extra = [
        {"email": "gone-%s@example.com" % tag, "firstName": "Gone", "status": "unsubscribed"},
        {"email": "nodot-%s@example" % tag, "firstName": "Nodot"},
        {"email": "  " + eligible[0]["email"].upper() + " ", "firstName": "Again"},
    ]
    return eligible, eligible[:5] + extra + eligible[5:]


def own_temporary_directory(test_class):
    """Points TMPDIR of the application started next at a directory of this test class alone: the
    core writes generated PDFs under it."""
    test_class.tmp = tempfile.mkdtemp(prefix="velmora-campaign-tmp-")
    test_class.addClassCleanup(shutil.rmtree, test_class.tmp, ignore_errors=True)
    previous = os.environ.get("TMPDIR")
    os.environ["TMPDIR"] = test_class.tmp
    if previous is None:
        test_class.addClassCleanup(os.environ.pop, "TMPDIR", None)
    else:
        test_class.addClassCleanup(os.environ.__setitem__, "TMPDIR", previous)


def open_test_page(app, page):
    app.open_page("testpages/" + page)
    WebDriverWait(app.driver, 20).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))


class CampaignRunCase(AppTestCase):
    senders = SENDERS

    def call(self, name, *args):
        answer = self.app.driver.execute_async_script(CALL, name, list(args))
        self.assertTrue(answer["ok"], answer)
        return answer["value"]

    def create_campaign(self, name, recipients, senders=None, mode="email"):
        """A campaign of `senders` (its own sender first, then its pool: round-robin with failover)
        whose template is of `mode`; returns its id."""
        return self.call("createRunCampaign", {"name": name, "recipients": recipients,
                                               "senders": senders or self.senders, "mode": mode})

    def run_campaign(self, campaign, **options):
        """One run of the campaign by the application's controller (a resume when it sent before)."""
        options.setdefault("concurrentSends", 10)
        options.setdefault("delaySeconds", 0)
        return self.call("runCampaign", campaign, options)


class CampaignRunTest(CampaignRunCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        own_temporary_directory(cls)
        cls.peer_dir, cls.peer = start_smtp_peer(cls)
        cls.start()
        cls.app.driver.set_script_timeout(600)
        open_test_page(cls.app, "campaignControl.html")
        for address, listener, security, password in (
                (ALPHA, "starttls", "startTls", PEER_PASSWORD),
                (BRAVO, "implicit", "implicitTls", "not the password"),
                (CHARLIE, "plain", "none", PEER_PASSWORD)):
            port = int(cls.peer["SMTP_%s_PORT" % listener.upper()])
            answer = cls.app.driver.execute_async_script(CALL, "addSender", [sender_input(address, port, security), password])
            assert answer["ok"], answer

    def received(self, tag):
        """What the server accepted for this test's recipients: {recipient: [(envelope, raw)]}."""
        found = {}
        for path in sorted(glob.glob(os.path.join(self.peer["SMTP_STATE_DIR"], "mail", "*.json"))):
            with open(path) as f:
                envelope = json.load(f)
            for rcpt in envelope["rcptTos"]:
                if "-%s-" % tag in rcpt:
                    with open(path[:-5] + ".eml", "rb") as f:
                        found.setdefault(rcpt, []).append((envelope, f.read()))
        return found

    def assert_records_match_server(self, records, received):
        """Every sent record has exactly one message at the server, from the record's sender; no
        other record has any."""
        for record in records:
            messages = received.get(record["email"], [])
            if record["status"] == "sent":
                self.assertEqual(len(messages), 1, record["email"])
                self.assertEqual(messages[0][0]["mailFrom"], record["senderEmail"], record["email"])
            else:
                self.assertEqual(messages, [], record)
        self.assertEqual(set(received) - {r["email"] for r in records}, set())

    def test_a_rotating_pool_with_failover_sends_each_recipient_once(self):
        eligible, contacts = audience("rot", 200, reject_at=41)
        # A delay (of 1 s, the shortest the runner settings take) keeps the batches: the next one
        # starts once the last has settled.
        outcome = self.run_campaign(self.create_campaign("Rotation", contacts), delaySeconds=1)
        result, records = outcome["result"], outcome["records"]
        self.assertEqual((result["status"], result["sentRecipients"], result["failedRecipients"]), ("partially-sent", 199, 1))
        self.assertEqual([r["email"] for r in records], [c["email"] for c in eligible])

        # Round-robin over alpha, bravo, charlie, ten at a time. In the first batch every third
        # recipient is reserved for bravo, whose login fails; each fails over to the next in its
        # list, charlie, and bravo takes nobody after that. From the second batch on alpha and
        # charlie alternate, alpha first.
        def expected_sender(i):
            if i < 10:
                return ALPHA if i % 3 == 0 else CHARLIE
            return ALPHA if i % 2 == 0 else CHARLIE

        for i, record in enumerate(records):
            want = [BRAVO, expected_sender(i)] if i < 10 and i % 3 == 1 else [expected_sender(i)]
            self.assertEqual([a["senderEmail"] for a in record["attempts"]], want, record)
            if i == 41:
                self.assertEqual((record["status"], record["errorType"]), ("failed", "recipient"))
                self.assertIn("550 5.1.1", record["errorMessage"])
                self.assertEqual(record["attempts"][0]["errorType"], "recipient")
            else:
                self.assertEqual(record["status"], "sent", record)
                self.assertEqual(record["senderEmail"], expected_sender(i))
                if len(record["attempts"]) == 2:
                    self.assertEqual([a["errorType"] for a in record["attempts"]], ["authentication", None])

        bravo_failures = [f for f in outcome["attemptFailures"] if f["senderEmail"] == BRAVO]
        self.assertEqual([f["errorType"] for f in bravo_failures], ["authentication"] * 3)

        received = self.received("rot")
        self.assert_records_match_server(records, received)
        by_sender = {}
        for messages in received.values():
            by_sender[messages[0][0]["mailFrom"]] = by_sender.get(messages[0][0]["mailFrom"], 0) + 1
        self.assertEqual(by_sender, {ALPHA: 99, CHARLIE: 100})
        # The sender store counted what the server took.
        counted = {a: outcome["sentToday"][a] - outcome["sentTodayBefore"][a] for a in SENDERS}
        self.assertEqual(counted, {ALPHA: 99, BRAVO: 0, CHARLIE: 100})

        raw = received[eligible[7]["email"]][0][1]
        message = email.message_from_bytes(raw, policy=email.policy.default)
        self.assertEqual(message["Subject"], "Hello Ann007")
        self.assertIn("this note was written for %s" % eligible[7]["email"], message.get_body(("plain",)).get_content())

    def test_at_no_delay_a_rotating_pool_with_failover_sends_each_recipient_once(self):
        """Without a delay ten deliveries go on at once, the next starting as soon as one ended: a
        recipient started before bravo's failed logins were known is still reserved for bravo, and
        fails over to the next sender of its list; after that bravo takes nobody."""
        eligible, contacts = audience("win", 200, reject_at=41)
        outcome = self.run_campaign(self.create_campaign("Window", contacts))
        result, records = outcome["result"], outcome["records"]
        self.assertEqual((result["status"], result["sentRecipients"], result["failedRecipients"]), ("partially-sent", 199, 1))
        self.assertEqual([r["email"] for r in records], [c["email"] for c in eligible])
        tried = [[a["senderEmail"] for a in r["attempts"]] for r in records]
        # Until its first failed login is known bravo takes every third recipient; those deliveries
        # all go on at once (at most ten), and after that bravo takes nobody.
        with_bravo = [i for i, senders in enumerate(tried) if BRAVO in senders]
        self.assertTrue(3 <= len(with_bravo) <= 10, with_bravo)
        self.assertEqual(with_bravo, list(range(1, 3 * len(with_bravo), 3)))
        for i, senders in enumerate(tried):
            if BRAVO in senders:
                self.assertEqual(senders[0], BRAVO, records[i])
                self.assertEqual(len(senders), 2, records[i])
                self.assertEqual([a["errorType"] for a in records[i]["attempts"]], ["authentication", None])
            else:
                self.assertEqual(len(senders), 1, records[i])
        bravo_failures = [f for f in outcome["attemptFailures"] if f["senderEmail"] == BRAVO]
        self.assertEqual([f["errorType"] for f in bravo_failures], ["authentication"] * len(with_bravo))
        self.assertEqual((records[41]["status"], records[41]["errorType"]), ("failed", "recipient"))

        received = self.received("win")
        self.assert_records_match_server(records, received)
        self.assertTrue(all(len(messages) == 1 for messages in received.values()))
        by_sender = {}
        for messages in received.values():
            by_sender[messages[0][0]["mailFrom"]] = by_sender.get(messages[0][0]["mailFrom"], 0) + 1
        self.assertEqual(sum(by_sender.values()), 199)
        counted = {a: outcome["sentToday"][a] - outcome["sentTodayBefore"][a] for a in SENDERS}
        self.assertEqual(counted, {ALPHA: by_sender.get(ALPHA, 0), BRAVO: 0, CHARLIE: by_sender.get(CHARLIE, 0)})

    def test_each_message_of_a_two_sender_pool_carries_its_own_sender(self):
        eligible, _ = audience("ident", 6, reject_at=None)
        campaign = self.create_campaign("Identity", eligible, senders=[ALPHA, CHARLIE], mode="identity")
        outcome = self.run_campaign(campaign, concurrentSends=1)
        self.assertEqual((outcome["result"]["status"], outcome["result"]["sentRecipients"]), ("sent", 6))
        received = self.received("ident")
        self.assertEqual(len(received), 6)
        names = {ALPHA: "Alpha", CHARLIE: "Charlie"}
        used = set()
        for recipient, messages in received.items():
            self.assertEqual(len(messages), 1, recipient)
            envelope, raw = messages[0]
            own = envelope["mailFrom"]
            other = CHARLIE if own == ALPHA else ALPHA
            used.add(own)
            message = email.message_from_bytes(raw, policy=email.policy.default)
            self.assertEqual(message.defects, [])
            (mailbox,) = message["From"].addresses
            self.assertEqual((mailbox.display_name, mailbox.addr_spec), (names[own], own), recipient)
            self.assertRegex(message["Message-ID"], r"^<[A-Za-z0-9_-]+@velmora\.test>$")
            for part in ("plain", "html"):
                body = message.get_body((part,)).get_content()
                self.assertIn("sent by %s" % names[own], body)
                self.assertIn("%s desk" % names[own], body)
                self.assertIn(own, body)
                self.assertNotIn(other, body)
                self.assertNotIn("%s desk" % names[other], body)
        self.assertEqual(used, {ALPHA, CHARLIE})

    def test_refusals_of_the_recipient_or_the_message_rest_no_sender_and_pause_nothing(self):
        """The server refuses a full mailbox (after the message, 552 5.2.2), a mailbox over quota (at
        RCPT, 452 4.2.2), a content block (552 5.7.0) and a spam filter (550 5.7.1): each record
        fails once, with the server's reply, and the pool goes on taking turns with "stop on rate
        limit" and "stop on authentication error" on. A temporary refusal after the message (451
        4.3.0) is tried with the next sender, as any other failure of the server."""
        kinds = {1: "fullbox", 3: "overquota", 4: "content", 6: "spam", 9: "defer"}
        recipients = [{"email": "%s-refuse-%03d@example.com" % (kinds.get(i, "r"), i), "firstName": "Ann%03d" % i}
                      for i in range(10)]
        outcome = self.run_campaign(self.create_campaign("Refusals", recipients, senders=[ALPHA, CHARLIE]),
                                    concurrentSends=1)
        result, records = outcome["result"], outcome["records"]
        self.assertEqual((result["status"], result["sentRecipients"], result["failedRecipients"]), ("partially-sent", 5, 5))
        self.assertIsNone(result.get("pauseReason"), result)
        self.assertEqual([r["email"] for r in records], [r["email"] for r in recipients])

        replies = {
            "fullbox": ("permanently", "recipient", "552 5.2.2 Mailbox full: the recipient is over quota"),
            "overquota": ("temporarily", "recipient", "452 4.2.2 <"),
            "content": ("permanently", "recipient", "552 5.7.0 This message was blocked because its content"),
            "spam": ("permanently", "recipient", "550 5.7.1 Message rejected as spam"),
            "defer": ("temporarily", "smtp", "451 4.3.0 Error: queue file write error, try again later"),
        }
        for i, record in enumerate(records):
            own = ALPHA if i % 2 == 0 else CHARLIE
            tried = [a["senderEmail"] for a in record["attempts"]]
            if i not in kinds:
                self.assertEqual((record["status"], tried), ("sent", [own]), record)
                continue
            how, error_type, reply = replies[kinds[i]]
            self.assertEqual((record["status"], record["errorType"]), ("failed", error_type), record)
            self.assertIn("the server %s refused" % how, record["errorMessage"])
            self.assertIn(reply, record["errorMessage"])
            self.assertNotIn("Weird server reply", record["errorMessage"])
            # No other sender is handed a refusal of the recipient or of the message.
            self.assertEqual(tried, [own, ALPHA] if kinds[i] == "defer" else [own], record)
        self.assertFalse([f for f in outcome["attemptFailures"] if f["errorType"] in ("authentication", "rate-limit")],
                         outcome["attemptFailures"])

        received = self.received("refuse")
        self.assert_records_match_server(records, received)
        self.assertEqual(sorted(received), sorted(r["email"] for i, r in enumerate(recipients) if i not in kinds))

    def test_a_paused_run_resumes_from_the_stored_report_without_sending_twice(self):
        eligible, contacts = audience("pause", 200, reject_at=23)
        campaign = self.create_campaign("Pause", contacts)
        first = self.run_campaign(campaign, pauseAfterSent=57, delaySeconds=1)
        result = first["result"]
        # The user pauses once the card shows 57 sent, after the sixth batch; the pause is seen
        # before the seventh. (A delay keeps the batches.)
        self.assertEqual((result["status"], result["pauseReason"], result["pauseMessage"]), ("cancelled", "user", USER_PAUSE))
        self.assertEqual(result["sentRecipients"], 59)
        self.assertEqual([r["status"] for r in first["records"]].count("queued"), 140)
        self.assertEqual(len(self.received("pause")), 59)

        # The next run starts from what was persisted, in a fresh page.
        open_test_page(self.app, "campaignControl.html")
        stored = self.call("storedReport", campaign)
        self.assertEqual([r["status"] for r in stored], [r["status"] for r in first["records"]])

        second = self.run_campaign(campaign)
        result = second["result"]
        self.assertEqual(result["preparationStatus"], "prepared")
        # The 140 waiting recipients; not the one the server refused permanently (550 5.1.1),
        # although it has attempts left: "Retry failed" leaves it out too.
        self.assertEqual(result["preparedRecipients"], 140)
        self.assertEqual((result["status"], result["sentRecipients"]), ("partially-sent", 140))
        records = second["records"]
        self.assertEqual([r["email"] for r in records], [c["email"] for c in eligible])
        refused = records[23]
        self.assertEqual((refused["status"], refused["errorType"]), ("failed", "recipient"))
        self.assertEqual(len(refused["attempts"]), 1)

        received = self.received("pause")
        self.assert_records_match_server(records, received)
        self.assertEqual(sorted(received), sorted(c["email"] for i, c in enumerate(eligible) if i != 23))
        self.assertTrue(all(len(messages) == 1 for messages in received.values()))

    def test_pdf_mode_attaches_each_recipients_pdf_and_leaves_no_file_behind(self):
        eligible, contacts = audience("pdf", 12, reject_at=4)
        outcome = self.run_campaign(self.create_campaign("PDF", contacts, mode="pdf"), concurrentSends=4)
        self.assertEqual((outcome["result"]["status"], outcome["result"]["sentRecipients"]), ("partially-sent", 11))
        records = outcome["records"]
        received = self.received("pdf")
        self.assert_records_match_server(records, received)
        # Bravo's failed logins wrote PDFs too.
        self.assertTrue(any(len(r["attempts"]) == 2 for r in records))

        pdfs = set()
        for i, contact in enumerate(eligible):
            if i == 4:
                self.assertNotIn(contact["email"], received)
                continue
            message = email.message_from_bytes(received[contact["email"]][0][1], policy=email.policy.default)
            self.assertEqual(message["Subject"], "Your offer, %s" % contact["firstName"])
            self.assertIsNone(message.get_body(("html",)))
            self.assertEqual(message.get_body(("plain",)).get_content().strip(),
                             "Hello %s, your offer is attached." % contact["firstName"])
            attachments = list(message.iter_attachments())
            self.assertEqual([a.get_filename() for a in attachments], ["Offer %s.pdf" % contact["firstName"]])
            self.assertEqual(attachments[0].get_content_type(), "application/pdf")
            data = attachments[0].get_content()
            self.assertTrue(data.startswith(b"%PDF-"), data[:16])
            self.assertEqual(len(re.findall(rb"/Type\s*/Page(?!s)", data)), 1)
            pdfs.add(data)
        self.assertEqual(len(pdfs), 11)  # each message carries a file of its own

        directory = os.path.join(self.tmp, "velmora-generated-attachments")
        self.assertTrue(os.path.isdir(directory))
        self.assertEqual(os.listdir(directory), [])


SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><rect width="40" height="40" fill="#6F1D1B"/></svg>'


class PdfFrameTest(CampaignRunCase):
    """HTML with scripts, handlers and a script from elsewhere becomes a PDF; none of it runs."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        own_temporary_directory(cls)
        cls.start()
        cls.app.driver.set_script_timeout(120)
        open_test_page(cls.app, "pdfFrame.html")

    def test_scripts_in_the_html_stay_inert_while_the_pdf_is_drawn(self):
        routes = {"/control.svg": (200, "image/svg+xml", SVG)}
        with http_server(routes) as (server, base):
            routes["/evil.js"] = (200, "text/javascript",
                                  "top.velmoraMarker = 'script-src'; new Image().src = '%s/hit/script-src';" % base)
            def beacon(name):
                return ("top.velmoraMarker = '%s'; top.postMessage('%s', '*'); "
                        "new Image().src = '%s/hit/%s'; fetch('%s/hit/%s-fetch').catch(() => {});"
                        % (name, name, base, name, base, name))
            html = (
                '<h1>Quarterly offer</h1>'
                '<img src="%s/control.svg" width="40" height="40">'
                '<script>%s</script>'
                '<img src="%s/missing.png" onerror="%s">'
                '<svg onload="%s" width="10" height="10"></svg>'
                '<script src="%s/evil.js"></script>'
                '<p>Thank you.</p>' % (base, beacon("inline"), base, beacon("onerror"), beacon("svg-onload"), base)
            )
            outcome = self.call("renderPdf", html, "Scripted offer")

            self.assertIsNone(outcome["error"], outcome)
            self.assertIsNone(outcome["marker"])
            self.assertEqual(outcome["messages"], [])
            self.assertEqual(outcome["framesLeft"], 0)
            paths = [request.split("?", 1)[0] for request in server.requests]
            # The frame did reach the server (its images load), but nothing of the scripts did.
            self.assertIn("/control.svg", paths)
            self.assertEqual([p for p in paths if p.startswith("/hit/") or p == "/evil.js"], [])

        attachment = outcome["attachment"]
        self.assertEqual(attachment["name"], "Scripted offer.pdf")
        directory = os.path.join(self.tmp, "velmora-generated-attachments")
        self.assertEqual(os.path.dirname(attachment["path"]), directory)
        with open(attachment["path"], "rb") as f:
            data = f.read()
        self.assertTrue(data.startswith(b"%PDF-"))
        self.assertEqual(len(data), attachment["size"])

        self.call("removePdf", attachment)
        self.assertEqual(os.listdir(directory), [])
