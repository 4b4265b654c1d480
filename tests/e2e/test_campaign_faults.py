"""Campaign runs that meet a fault, in the real application, driven through its own campaigns
controller (the one the Campaigns page uses): a quit or a kill during a batch, hard kills at random
moments, a full disk, a damaged stored report, a sender whose server never answers. The loopback
SMTP peer's mail is the truth: nobody gets a message twice unless the user chose it, and nobody is
silently left out."""
import contextlib
import glob
import json
import os
import random
import signal
import subprocess
import time
import unittest

from selenium.webdriver.support.ui import WebDriverWait

from harness import AppTestCase, application_pid, start_smtp_peer, wait_for_exit
from test_campaign_control import sender_input as control_sender
from test_campaign_run import CALL, PEER_PASSWORD, open_test_page

CHARLIE = "charlie@velmora.test"  # no TLS (loopback), right password
HOLE = "hole@velmora.test"        # the peer's listener that accepts connections and never answers


def recipients(tag, count, prefix=""):
    return ["%sr-%s-%03d@example.com" % (prefix, tag, i) for i in range(count)]


class ControllerCase(AppTestCase):
    """The application's own campaigns controller (the one the Campaigns page drives), over the
    real stores and the real core, through the test page campaignControl.html; the SMTP peer's
    record of what it kept is the truth."""

    @classmethod
    def start_peer_and_senders(cls):
        cls.peer_dir, cls.peer = start_smtp_peer(cls)
        cls.launch()
        for address, listener in ((CHARLIE, "plain"), (HOLE, "black_hole")):
            port = int(cls.peer["SMTP_%s_PORT" % listener.upper()])
            answer = cls.app.driver.execute_async_script(CALL, "addSender", [control_sender(address, port), PEER_PASSWORD])
            assert answer["ok"], answer

    def events(self, line):
        with open(os.path.join(self.peer["SMTP_STATE_DIR"], "events.log")) as f:
            return sum(1 for each in f if each.strip() == line)

    def campaign(self, name, addresses, **fields):
        return self.call("createCampaign", dict({"name": name, "senderEmail": CHARLIE, "recipients": addresses}, **fields))

    @classmethod
    def launch(cls):
        cls.start()
        cls.app.driver.set_script_timeout(300)
        open_test_page(cls.app, "campaignControl.html")

    def call(self, name, *args):
        answer = self.app.driver.execute_async_script(CALL, name, list(args))
        self.assertTrue(answer["ok"], answer)
        return answer["value"]

    def state(self, campaign):
        return self.call("campaignState", campaign)

    def received(self, tag):
        counts = {}
        for path in glob.glob(os.path.join(self.peer["SMTP_STATE_DIR"], "mail", "*.json")):
            with open(path) as f:
                for rcpt in json.load(f)["rcptTos"]:
                    if "-%s-" % tag in rcpt:
                        counts[rcpt] = counts.get(rcpt, 0) + 1
        return counts

    def kill_when_kept(self, tag, count, seconds=60):
        """SIGKILL of the application once the peer has kept `count` messages of the test."""
        deadline = time.monotonic() + seconds
        while sum(self.received(tag).values()) < count and time.monotonic() < deadline:
            time.sleep(0.005)
        pid = application_pid(self.data_home)
        os.kill(pid, signal.SIGKILL)
        ended = wait_for_exit(pid, 10)
        self.assertTrue(ended, "the application did not end")



class ControllerFaultsTest(ControllerCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.start_peer_and_senders()

    def test_a_quit_or_kill_during_a_batch(self):
        """The peer answers each message 2 s after it has kept it. A quit (SIGTERM) while the second
        batch is in flight lets that batch settle and saves it: the resume sends nobody twice. After
        a kill (SIGKILL) nobody is sent twice either: what was in flight is in doubt, the user's."""
        for tag, sig in (("term", signal.SIGTERM), ("kill", signal.SIGKILL)):
            with self.subTest(signal=sig.name):
                addresses = recipients(tag, 40, prefix="lag")
                campaign = self.campaign("Batch " + tag, addresses)
                self.call("startInBackground", campaign, 10)
                # The signal comes once the peer keeps messages of the second batch, before it answers.
                deadline = time.monotonic() + 20
                while sum(self.received(tag).values()) < 15 and time.monotonic() < deadline:
                    time.sleep(0.01)
                pid = application_pid(self.data_home)
                os.kill(pid, sig)
                ended = wait_for_exit(pid, 20)
                before = self.received(tag)
                self.launch()
                self.assertTrue(ended, "the application did not end")
                self.assertGreaterEqual(sum(before.values()), 15)
                self.call("markInterrupted")

                stored = self.state(campaign)["records"]
                sent = {r["email"] for r in stored if r["status"] == "sent"}
                self.assertTrue(sent <= set(before), "a record says sent without a message at the peer")
                in_doubt = {r["email"] for r in stored if r["errorType"] == "unconfirmed"}
                if sig == signal.SIGTERM:
                    # The batch in flight settled before the application ended, and was saved.
                    self.assertEqual(sent, set(before))
                    self.assertTrue(all(r["status"] in ("sent", "queued") for r in stored), stored)
                else:
                    self.assertTrue(in_doubt <= set(before) and len(in_doubt) <= 10, in_doubt)

                self.call("startInBackground", campaign, 10)
                WebDriverWait(self.app.driver, 120).until(lambda _: self.state(campaign)["status"] != "active", "the resumed run did not end")
                after = self.received(tag)
                self.assertEqual(sorted(after), sorted(addresses))
                self.assertEqual([a for a, n in after.items() if n > 1], [], "sent twice")

    def test_a_damaged_report_part_stops_the_resume_until_the_user_chooses(self):
        addresses = recipients("damage", 60)
        campaign = self.campaign("Damaged", addresses)
        # Batches of ten a second apart: the user's pause comes after exactly three of them.
        self.call("runUntilSent", campaign, 30, 10, 1)
        first = self.state(campaign)
        self.assertEqual((first["status"], sum(r["status"] == "sent" for r in first["records"])), ("paused", 30))

        # Records 25..49 (five sent, twenty waiting) are in the report's second part.
        self.call("damageReportPart", campaign, 1)
        open_test_page(self.app, "campaignControl.html")
        self.assertEqual(len(self.state(campaign)["records"]), 35)

        self.call("runWithoutPreflight", campaign, 10, 1)
        stopped = self.state(campaign)
        self.assertEqual((stopped["status"], stopped["pauseReason"], stopped["notice"]), ("paused", "report-incomplete", "report-gap"))
        self.assertEqual(sum(self.received("damage").values()), 30)

        # The user chose to send to the 25 in doubt.
        self.call("sendToUnaccounted")
        sent = self.state(campaign)
        self.assertEqual(sent["status"], "completed")
        self.assertEqual(len(sent["records"]), 60)
        received = self.received("damage")
        self.assertEqual(sorted(received), sorted(addresses))
        self.assertEqual({a for a, count in received.items() if count > 1}, set(addresses[25:30]))

    def test_a_sender_that_never_answers_costs_one_time_out_then_rests(self):
        for delay in (1, 0):
            with self.subTest(delay=delay):
                addresses = recipients("hole%d" % delay, 30)
                connects = self.events("connect black_hole")
                campaign = self.campaign("Hole %d" % delay, addresses, senderEmail=HOLE, poolEmails=[CHARLIE])
                self.call("runWithoutPreflight", campaign, 10, delay)
                outcome = self.state(campaign)
                self.assertEqual(outcome["status"], "completed", outcome)
                tried = [r["senders"] for r in outcome["records"]]
                if delay:
                    # Round-robin gives the silent sender every other recipient of the first batch;
                    # each waits for its time-out and goes to charlie. The silent sender takes nobody
                    # after that.
                    self.assertEqual(self.events("connect black_hole") - connects, 5)
                    self.assertEqual(tried[:10], [[HOLE, CHARLIE] if i % 2 == 0 else [CHARLIE] for i in range(10)])
                    self.assertEqual(tried[10:], [[CHARLIE]] * 20)
                else:
                    # Without a delay the next delivery starts as soon as one ended: charlie's quick
                    # ones make room for more of the silent sender's until ten wait for their
                    # time-outs at once; then it rests.
                    held = [i for i, senders in enumerate(tried) if senders == [HOLE, CHARLIE]]
                    self.assertEqual(self.events("connect black_hole") - connects, len(held))
                    self.assertTrue(5 <= len(held) <= 10, held)
                    self.assertLess(max(held), 20, held)
                    self.assertTrue(all(senders in ([HOLE, CHARLIE], [CHARLIE]) for senders in tried), tried)
                self.assertEqual(self.received("hole%d" % delay), {a: 1 for a in addresses})

    def test_a_flaky_server_never_pauses_the_run_and_loses_nobody(self):
        """Of the peer's answers about 3 % are 451 and about 5 % (flaky) or 15 % (flakymore) close the
        connection after keeping the message; ten sends are in flight. The run goes to its end
        without pausing itself, "Retry failed" sends the refused ones, and every recipient has
        exactly one message: the dropped ones are shown "may have been delivered"."""
        for prefix, count in (("flaky", 1000), ("flakymore", 300)):
            with self.subTest(prefix):
                tag = "%s-server" % prefix
                addresses = ["%s-%04d@example.com" % (tag, i) for i in range(count)]
                campaign = self.campaign(prefix, addresses)
                self.call("runWithoutPreflight", campaign, 10, 0)
                state = self.state(campaign)
                self.assertEqual((state["status"], state["job"], state["pauseReason"], state["notice"]),
                                 ("completed", "completed", None, None))
                for _ in range(4):
                    if not any(r["status"] == "failed" and r["errorType"] != "unconfirmed" for r in state["records"]):
                        break
                    self.call("retryAllFailed", campaign)
                    state = self.state(campaign)
                received = self.received("server")
                self.assertEqual({a: received.get(a, 0) for a in addresses}, {a: 1 for a in addresses})
                outcome = {r["status"] if r["errorType"] != "unconfirmed" else "in doubt" for r in state["records"]}
                self.assertEqual(outcome, {"sent", "in doubt"})

    def test_hard_kills_never_send_a_message_twice(self):
        """The peer keeps each message on receipt and answers 0.3-0.5 s later; ten are in flight.
        The application is killed at random counts, started again, and the campaign resumed, until
        it ends. Nobody gets a message twice; whoever has none is shown "may have been delivered"
        (their message was being handed over when the application died), never silently left."""
        # VELMORA_KILLS and VELMORA_KILL_RECIPIENTS make a longer run of it (36 kills of a campaign of
        # 300 measure what the default's 4 kills of 60 sample).
        kills_wanted = int(os.environ.get("VELMORA_KILLS", "4"))
        rounds = random.Random(35)
        addresses = ["tardy-hardkill-%03d@example.com" % i for i in range(int(os.environ.get("VELMORA_KILL_RECIPIENTS", "60")))]
        campaign = self.call("createCampaign", {"name": "Killed", "senderEmail": CHARLIE, "recipients": addresses})
        kills = 0
        while True:
            if kills:
                self.launch()
                self.call("markInterrupted")
            kept = sum(self.received("hardkill").values())
            if kills < kills_wanted and kept < len(addresses) - 15:
                self.call("startInBackground", campaign, 10)
                self.kill_when_kept("hardkill", kept + rounds.randint(3, 14))
                kills += 1
                continue
            self.call("startInBackground", campaign, 10)
            WebDriverWait(self.app.driver, 90).until(
                lambda _: self.state(campaign)["status"] != "active", "the last run did not end")
            break
        state = self.state(campaign)
        received = self.received("hardkill")
        self.assertEqual(kills, kills_wanted)
        print("\n%d kills of a campaign of %d: %d in doubt, %d sent twice" % (
            kills, len(addresses), sum(r["errorType"] == "unconfirmed" for r in state["records"]),
            sum(n > 1 for n in self.received("hardkill").values())))
        self.assertEqual([a for a, n in received.items() if n > 1], [], "sent twice")
        in_doubt = {r["email"] for r in state["records"] if r["errorType"] == "unconfirmed"}
        by_status = {r["email"]: r["status"] for r in state["records"]}
        self.assertEqual(sorted(by_status), sorted(addresses))
        for address in addresses:
            if address in in_doubt:
                self.assertEqual(by_status[address], "failed")
            else:
                self.assertEqual((by_status[address], received.get(address, 0)), ("sent", 1), address)
        # The user decides about at most the batches that were in flight.
        self.assertLessEqual(len(in_doubt), 10 * kills, in_doubt)
        self.assertEqual(state["status"], "completed")
        if in_doubt:
            # The end of the run counts the whole campaign; the recipients in doubt apart from the
            # failed ones.
            self.assertEqual(state["alerts"][-1].splitlines()[2:5], [
                "Sent: %d" % (len(addresses) - len(in_doubt)), "Failed: 0", "May have been delivered: %d" % len(in_doubt)])


def fill(directory):
    """Writes a file into `directory` until its file system is full; returns the file."""
    path = os.path.join(directory, "filler")
    chunk = b"\0" * (1 << 20)
    with open(path, "wb", buffering=0) as f:
        while True:
            try:
                f.write(chunk)
            except OSError:
                break
    with contextlib.suppress(OSError), open(path, "ab", buffering=0) as f:
        while True:
            f.write(b"\0" * 4096)
    return path


class FullDiskTest(ControllerCase):
    """The data folder on a small file system of its own (a 96 MB tmpfs), filled while a campaign
    sends: the run pauses and says why, and after space is back nobody is sent twice."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.data_dir = os.path.join(cls.data_home, "velmora")
        os.makedirs(cls.data_dir, exist_ok=True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=96m", "tmpfs", cls.data_dir], capture_output=True, text=True)
        if mounted.returncode != 0:
            raise unittest.SkipTest("a small file system for the data folder cannot be mounted here (%s)" % mounted.stderr.strip())
        cls.start_peer_and_senders()

    @classmethod
    def tearDownClass(cls):
        if cls.app:
            cls.app.quit()
            cls.app = None
        subprocess.run(["umount", "-l", cls.data_dir], capture_output=True)
        super().tearDownClass()

    def test_a_full_disk_pauses_the_run_and_nobody_is_sent_twice(self):
        addresses = ["tardy-full-%03d@example.com" % i for i in range(40)]
        campaign = self.call("createCampaign", {"name": "Full disk", "senderEmail": CHARLIE, "recipients": addresses})
        self.call("startInBackground", campaign, 2)
        deadline = time.monotonic() + 30
        while sum(self.received("full").values()) < 6 and time.monotonic() < deadline:
            time.sleep(0.01)
        filler = fill(self.data_dir)
        WebDriverWait(self.app.driver, 30).until(lambda _: self.state(campaign)["status"] != "active", "the run did not stop")
        state = self.state(campaign)
        self.assertEqual((state["status"], state["job"], state["pauseReason"]), ("paused", "paused", "storage"), state)
        self.assertIn("disk that holds %s" % self.data_dir, state["noticeMessage"])
        kept = sum(self.received("full").values())
        self.assertLess(kept, 20)
        time.sleep(1.5)
        self.assertEqual(sum(self.received("full").values()), kept, "sends went on after the pause")

        # Space comes back; the application is quit and started again, and the campaign resumed.
        os.remove(filler)
        pid = application_pid(self.data_home)
        os.kill(pid, signal.SIGTERM)
        self.assertTrue(wait_for_exit(pid, 20), "the application did not end")
        self.launch()
        self.call("markInterrupted")
        self.call("startInBackground", campaign, 2)
        WebDriverWait(self.app.driver, 60).until(lambda _: self.state(campaign)["status"] != "active", "the resumed run did not end")
        state = self.state(campaign)
        received = self.received("full")
        self.assertEqual([a for a, n in received.items() if n > 1], [], "sent twice")
        by_status = {r["email"]: (r["status"], r["errorType"]) for r in state["records"]}
        # The sends accepted while nothing could be stored were saved once space was back (at the
        # latest by the quit), so none of them is in doubt, and nobody is skipped.
        self.assertEqual({a: (status, received.get(a, 0)) for a, (status, _) in by_status.items()},
                         {a: ("sent", 1) for a in addresses})
