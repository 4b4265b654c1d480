"""Campaign throughput through the real application: a campaign of 10,000 recipients with no delay
between batches, run by the application's own campaigns controller (the one the Campaigns page
uses) in the real web view, over the real stores, sending service and core, against the
repository's loopback SMTP peer (tests/peers/smtpd.py). The test page campaignControl.html sets the
campaign up and starts it with the controller; it times the sending service's sends and the
controller's run callbacks by wrapping them where they are called.

Prints messages per second, and the share of the run spent outside the network sends (rendering
at preparation, delivery tracking, report persistence, sender counters): the run's wall time, from
the start through the controller until its report is on disk, minus the time during which at
least one send of the sending service was in flight. The progress callback's saves include the
runner job's progress, and the sender counters are the rest of the send callbacks once the
accepted send was handed to its note.

The reference in the same run: Postfix's smtp-source sends the same number of messages of the same
average size over as many sessions as the campaign keeps sends at once, each session staying
connected (-d), to the very same listener, right after the campaign. The application's SMTP senders
always log in, which Postfix's smtp-sink cannot serve (its AUTH answers 250, not 235); the peer's
"plain" listener (no TLS on loopback) offers AUTH and, started in bench mode, also takes the
reference's mail without a login. It writes every message to disk on one thread, so the server is
part of both figures. Prints both rates and the ratio ours / reference.

smtp-source comes from the Debian package postfix, installed when missing (as bench/smtp-throughput.sh
does; not on a machine with another mail server unless VELMORA_BENCH_INSTALL_POSTFIX=1); without it
(--no-reference) only our figures are printed.

Run: tests/e2e/run build/<dir>/core/velmora bench/campaign_run_webview.py
         [--recipients N] [--concurrency N] [--senders N] [--listener plain|starttls] [--no-reference]
"""
import argparse
import glob
import os
import shutil
import subprocess
import tempfile
import time

from selenium.webdriver.support.ui import WebDriverWait

from harness import CALL, PEERS, App

PEER_USER = "sender@velmora.test"
PEER_PASSWORD = "correct horse battery"

parser = argparse.ArgumentParser()
parser.add_argument("--recipients", type=int, default=10000)
parser.add_argument("--concurrency", type=int, default=10)
parser.add_argument("--senders", type=int, default=1)
parser.add_argument("--listener", choices=["plain", "starttls"], default="plain")
parser.add_argument("--no-reference", action="store_true", help="do not run smtp-source")
options = parser.parse_args()
if not 1 <= options.concurrency <= 10:
    parser.error("--concurrency: the runner settings take 1 to 10 sends at once")
reference = not options.no_reference and options.listener == "plain"


def smtp_source():
    """The path of Postfix's smtp-source, installing the package postfix when it is missing."""
    found = shutil.which("smtp-source") or ("/usr/sbin/smtp-source" if os.access("/usr/sbin/smtp-source", os.X_OK) else None)
    if found:
        return found
    other = subprocess.run(["dpkg", "-s", "exim4-daemon-light", "exim4-daemon-heavy", "sendmail-bin", "opensmtpd"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    if "Status: install ok installed" in other and os.environ.get("VELMORA_BENCH_INSTALL_POSTFIX") != "1":
        raise SystemExit("installing postfix would replace this machine's mail server; set VELMORA_BENCH_INSTALL_POSTFIX=1"
                         " to allow it, or pass --no-reference")
    subprocess.run(["debconf-set-selections"], input="postfix postfix/main_mailer_type select No configuration\n",
                   text=True, check=True)
    subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", "postfix"], check=True,
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"), stdout=subprocess.DEVNULL)
    return "/usr/sbin/smtp-source"


source_bin = smtp_source() if reference else None

peer_dir = tempfile.mkdtemp(prefix="velmora-bench-smtp-")
data_home = tempfile.mkdtemp(prefix="velmora-bench-")
app = None
try:
    env = dict(os.environ, VELMORA_PEER_OWNER_PID=str(os.getpid()), VELMORA_PEER_BENCH="1")
    subprocess.run([os.path.join(PEERS, "smtp-peer.sh"), "start", peer_dir], check=True, env=env, stdout=subprocess.DEVNULL)
    with open(os.path.join(peer_dir, "ports.env")) as f:
        peer = dict(line.strip().split("=", 1) for line in f if "=" in line)
    os.environ["VELMORA_TEST_CA_FILE"] = peer["SMTP_CA_FILE"]

    app = App(data_home)
    app.driver.set_script_timeout(3600)
    app.open_page("testpages/campaignControl.html")
    WebDriverWait(app.driver, 20).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))

    def call(name, *args):
        answer = app.driver.execute_async_script(CALL, name, list(args))
        if not answer["ok"]:
            raise SystemExit("%s failed: %s" % (name, answer["error"]))
        return answer["value"]

    senders = []
    for n in range(options.senders):
        address = "bench%d@velmora.test" % (n + 1)
        call("addSender", {
            "name": "Bench %d" % (n + 1), "email": address, "provider": "smtp", "dailyLimit": options.recipients * 2,
            "smtpEnabled": True, "imapEnabled": False, "warmupEnabled": False, "smtpHost": "127.0.0.1",
            "smtpPort": int(peer["SMTP_%s_PORT" % options.listener.upper()]), "smtpUsername": PEER_USER,
            "smtpSecurity": "none" if options.listener == "plain" else "startTls", "smtpVerified": True,
            "signature": "", "color": "#6F1D1B"}, PEER_PASSWORD)
        senders.append(address)

    recipients = [{"email": "r%05d@example.com" % i, "firstName": "Ann%05d" % i} for i in range(options.recipients)]
    campaign = call("createRunCampaign", {"name": "Bench", "recipients": recipients, "senders": senders, "mode": "email"})
    outcome = call("runCampaign", campaign, {"concurrentSends": options.concurrency, "delaySeconds": 0, "timed": True})
    result, timing = outcome["result"], outcome["timing"]
    received_files = glob.glob(os.path.join(peer_dir, "mail", "*.eml"))
    received = len(received_files)
    if result["status"] != "sent" or result["sentRecipients"] != options.recipients or received != options.recipients:
        raise SystemExit("the run did not send every message: status %s, sent %d, the server received %d"
                         % (result["status"], result["sentRecipients"], received))

    total = timing["totalMs"]
    outside = total - timing["sendBusyMs"]
    print("campaign of %d recipients, %d sender(s) on the %s listener, %d sends at once, no delay"
          % (options.recipients, options.senders, options.listener, options.concurrency))
    print("  whole run %.2f s: %.1f messages/s" % (total / 1000, options.recipients / (total / 1000)))
    print("  sends in flight %.2f s (%d sends, %.1f ms each on average)"
          % (timing["sendBusyMs"] / 1000, timing["sends"], timing["sendSumMs"] / timing["sends"]))
    print("  outside the sends %.2f s = %.1f%% of the run (of which: preparation and rendering before the first send"
          " %.2f s; report saves in the progress callback %.2f s; accepted sends handed to their notes %.2f s;"
          " sender counters in the send callbacks %.2f s; waits until the database holds each batch %.2f s;"
          " no send in flight while accepted sends wait until they are noted %.2f s)"
          % (outside / 1000, 100 * outside / total, timing["preparationMs"] / 1000, timing["progressMs"] / 1000,
             timing.get("recordSavesMs", 0) / 1000, timing["countersMs"] / 1000, timing.get("storeWaitMs", 0) / 1000,
             timing.get("acceptedStoreOnlyMs", 0) / 1000))

    if reference:
        # The reference: as many messages, of our messages' average size, over as many sessions.
        size = sum(os.path.getsize(path) for path in received_files) // max(1, received)
        started = time.monotonic()
        subprocess.run([source_bin, "-d", "-s", str(options.concurrency), "-m", str(options.recipients), "-l", str(size),
                        "-f", "reference@velmora.test", "-t", "reference@example.com",
                        "127.0.0.1:%s" % peer["SMTP_PLAIN_PORT"]], check=True)
        seconds = time.monotonic() - started
        by_reference = len(glob.glob(os.path.join(peer_dir, "mail", "*.eml"))) - received
        if by_reference != options.recipients:
            raise SystemExit("smtp-source delivered %d of %d messages" % (by_reference, options.recipients))
        ours_rate = options.recipients / (total / 1000)
        ref_rate = options.recipients / seconds
        print("  smtp-source to the same listener: %d messages of %d bytes, %d sessions: %.2f s, %.1f messages/s"
              % (options.recipients, size, options.concurrency, seconds, ref_rate))
        print("ratio ours/reference = %.2f; outside the sends = %.1f%%" % (ours_rate / ref_rate, 100 * outside / total))
finally:
    if app:
        app.quit()
    subprocess.run([os.path.join(PEERS, "smtp-peer.sh"), "stop", peer_dir], check=False)
    shutil.rmtree(peer_dir, ignore_errors=True)
    shutil.rmtree(data_home, ignore_errors=True)
