"""SMTP sends issued from the page through the command bridge, against Postfix's smtp-sink, with
Postfix's smtp-source sending to the same smtp-sink in the same run as the reference.

The page calls `send_saved_smtp_test_email`, the command the campaign engine uses for every
message of an SMTP sender, with a stored password, for N small messages (default 1,000), keeping
K in flight (default 10) as a window: a new send starts as soon as one ends. The calls go through
the page's own command client (ui/platform/bridge.ts, as the engine's calls do, on the test page
testpages/commandBridge.html), which gathers the calls of one turn into one message; with --raw
each call is its own `window.webkit.messageHandlers.velmora.postMessage({cmd, args})`. Before
the timed sends one send builds the sender's cached transport (the stored password is read once, as in a
campaign). smtp-source then sends the same number of messages over K sessions that stay
connected (-d), as bench/smtp-throughput.sh runs it, and the ratio ours / reference is printed.

The server: smtp-sink with -a (no AUTH offered) on loopback serves both. smtp-sink cannot log
anyone in (it answers AUTH with 250), while the application's senders always log in; a test build
leaves the login out for the one loopback server named by VELMORA_TEST_SMTP_WITHOUT_LOGIN, after
the stored password was read and checked against that server. Everything else is the product's
path: the bridge, the dispatcher and worker pool, the transport cache, composition, the pooled
connections and the answer back to the page. Needs a test build (-DVELMORA_TEST_HOOKS=ON).

Run: tests/e2e/run build/test/core/velmora bench/smtp_bridge_webview.py [--messages N] [--parallel K]
         [--rounds R] [--raw]
Installs the Debian package postfix when smtp-sink is missing (as bench/smtp-throughput.sh does).
"""
import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from harness import App

ACCOUNT = "bench@velmora.test"
PASSWORD = "bench-password"

parser = argparse.ArgumentParser()
parser.add_argument("--messages", type=int, default=1000)
parser.add_argument("--parallel", type=int, default=10)
parser.add_argument("--rounds", type=int, default=1, help="timed rounds of ours and the reference, in turn")
parser.add_argument("--raw", action="store_true", help="post each call to the message handler directly")
options = parser.parse_args()


def ensure_postfix_tools():
    if shutil.which("smtp-sink") or os.path.exists("/usr/sbin/smtp-sink"):
        return
    others = subprocess.run(["dpkg", "-s", "exim4-daemon-light", "exim4-daemon-heavy", "sendmail-bin", "opensmtpd"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    if "Status: install ok installed" in others and os.environ.get("VELMORA_BENCH_INSTALL_POSTFIX") != "1":
        raise SystemExit("smtp_bridge_webview.py: installing postfix would replace this machine's mail server; "
                         "set VELMORA_BENCH_INSTALL_POSTFIX=1 to allow it")
    subprocess.run(["debconf-set-selections"], input="postfix postfix/main_mailer_type select No configuration\n",
                   text=True, check=True)
    subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", "postfix"], check=True,
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"), stdout=subprocess.DEVNULL)


def tool(name):
    return shutil.which(name) or os.path.join("/usr/sbin", name)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# Sends `n` messages, at most `k` in flight, and answers {ms, failures, firstError}.
WINDOW = """
const [n, k, account, configuration, raw, done] = arguments;
const bridge = window.webkit.messageHandlers.velmora;
const call = raw ? (message) => bridge.postMessage(message)
                 : (message) => window.velmoraTest.invoke(message.cmd, message.args);
let started = 0, ended = 0, failures = 0, firstError = null;
const t0 = performance.now();
const startOne = () => {
  const i = started++;
  const input = {configuration, fromName: 'Velmora Bench', fromEmail: account, toName: 'Recipient',
                 toEmail: 'r' + i + '@example.test', subject: 'Benchmark message',
                 plainText: 'A small message of a throughput benchmark.\\nSecond line.\\n',
                 html: '<p>A small message of a throughput benchmark.</p>'};
  call({cmd: 'send_saved_smtp_test_email', args: {accountKey: account, input}})
    .then(answer => { if (!answer || answer.success !== true) { failures++; firstError ??= JSON.stringify(answer); } },
          error => { failures++; firstError ??= String(error && error.message || error); })
    .finally(() => {
      ended++;
      if (ended === n) done({ms: performance.now() - t0, failures, firstError});
      else if (started < n) startOne();
    });
};
for (let i = 0; i < Math.min(k, n); i++) startOne();
"""

ensure_postfix_tools()
port = free_port()
# Read by the application's core at its first saved send: a test build then leaves the login out
# for this server only.
os.environ["VELMORA_TEST_SMTP_WITHOUT_LOGIN"] = "127.0.0.1:%d" % port
sink = subprocess.Popen([tool("smtp-sink"), "-a", "-u", "nobody", "127.0.0.1:%d" % port, "256"])
data_home = tempfile.mkdtemp(prefix="velmora-bench-")
app = None
try:
    deadline = time.monotonic() + 5
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            if time.monotonic() > deadline:
                raise SystemExit("smtp-sink did not start")
            time.sleep(0.05)

    app = App(data_home)
    if not options.raw:
        app.open_page("testpages/commandBridge.html")
        deadline = time.monotonic() + 20
        while not app.driver.execute_script("return !!window.velmoraTest"):
            if time.monotonic() > deadline:
                raise SystemExit("the command bridge test page did not load")
            time.sleep(0.05)
    app.driver.set_script_timeout(600)
    configuration = {"host": "127.0.0.1", "port": port, "username": ACCOUNT, "password": "", "security": "none"}
    saved = app.invoke("save_smtp_credential", {"input": {
        "accountKey": ACCOUNT, "password": PASSWORD,
        "smtp": {"host": "127.0.0.1", "port": port, "username": ACCOUNT}}})
    if not saved["ok"]:
        raise SystemExit("save_smtp_credential failed: %s" % saved["error"])
    first = app.driver.execute_async_script(WINDOW, 1, 1, ACCOUNT, configuration, options.raw)
    if first["failures"]:
        raise SystemExit("the first send failed: %s" % first["firstError"])

    ratios = []
    for round_number in range(options.rounds):
        ours = app.driver.execute_async_script(WINDOW, options.messages, options.parallel, ACCOUNT, configuration,
                                           options.raw)
        if ours["failures"]:
            raise SystemExit("%d sends failed; the first: %s" % (ours["failures"], ours["firstError"]))
        ours_seconds = ours["ms"] / 1000
        start = time.monotonic()
        subprocess.run([tool("smtp-source"), "-d", "-s", str(options.parallel), "-m", str(options.messages),
                        "-l", "400", "-f", ACCOUNT, "-t", "recipient@example.test", "127.0.0.1:%d" % port],
                       check=True)
        ref_seconds = time.monotonic() - start
        ours_rate = options.messages / ours_seconds
        ref_rate = options.messages / ref_seconds
        ratios.append(ours_rate / ref_rate)
        print("velmora-bridge-smtp%s messages=%d seconds=%.3f rate=%.1f failures=0"
              % (" (raw)" if options.raw else "", options.messages, ours_seconds, ours_rate))
        print("smtp-source messages=%d seconds=%.3f rate=%.1f" % (options.messages, ref_seconds, ref_rate))
        print("ratio ours/reference = %.2f" % ratios[-1])
        sys.stdout.flush()
    if len(ratios) > 1:
        ordered = sorted(ratios)
        print("ratios over %d rounds: min %.2f, median %.2f, max %.2f"
              % (len(ratios), ordered[0], ordered[len(ordered) // 2], ordered[-1]))
finally:
    if app:
        app.quit()
    sink.terminate()
    sink.wait()
    shutil.rmtree(data_home, ignore_errors=True)
