"""Starts the real application under WebDriver and talks to it the way the page does."""
import contextlib
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
import warnings

# Debian's Selenium warns about its own WebKitGTK driver internals.
warnings.filterwarnings("ignore", category=DeprecationWarning, module="selenium")

from selenium import webdriver
from selenium.webdriver.webkitgtk.options import Options

BINARY = os.environ.get("VELMORA_BINARY", "")
ARTIFACTS = os.environ.get("VELMORA_ARTIFACTS", tempfile.gettempdir())

# Calls one command through the bridge and hands back {ok, value} or {ok: false, error}.
INVOKE_JS = """
const [cmd, args, done] = arguments;
window.webkit.messageHandlers.velmora.postMessage({cmd, args})
  .then(value => done({ok: true, value: value === undefined ? '<undefined>' : value}),
        error => done({ok: false, error: String(error && error.message || error)}));
"""

POST_JS = """
const [handler, message, done] = arguments;
window.webkit.messageHandlers[handler].postMessage(message)
  .then(value => done({ok: true, value: value === undefined ? '<undefined>' : value}),
        error => done({ok: false, error: String(error && error.message || error)}));
"""


class App:
    """One run of the application with its own data directory."""

    def __init__(self, data_home):
        self.data_home = data_home
        os.environ["XDG_DATA_HOME"] = data_home
        options = Options()
        options.binary_location = BINARY
        options.add_argument("--automation")
        options.set_capability("browserName", "Velmora")
        self.driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)
        self.driver.set_script_timeout(60)

    def invoke(self, cmd, args=None):
        return self.driver.execute_async_script(INVOKE_JS, cmd, {} if args is None else args)

    def post(self, handler, message):
        return self.driver.execute_async_script(POST_JS, handler, message)

    def open_page(self, path):
        # Let the start page finish loading its stores first: leaving a page while it creates the
        # IndexedDB database can leave WebKit's later open requests for it unanswered.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.driver.execute_script(
                    "return document.readyState === 'complete' && !!document.querySelector('#root > *')"):
                break
            time.sleep(0.1)
        time.sleep(1.5)
        self.driver.get("velmora://app/" + path.lstrip("/"))

    def screenshot(self, name):
        path = os.path.join(ARTIFACTS, name)
        self.driver.save_screenshot(path)
        return path

    def quit(self):
        with contextlib.suppress(Exception):
            self.driver.quit()


def application_pid(data_home):
    """The application running on `data_home`: other runs of the tests may have one of their own."""
    running = subprocess.run(["pgrep", "-f", "--", BINARY + " --automation"], capture_output=True, text=True).stdout.split()
    ours = []
    for pid in running:
        with contextlib.suppress(OSError), open("/proc/%s/environ" % pid, "rb") as f:
            if b"XDG_DATA_HOME=" + data_home.encode() in f.read().split(b"\0"):
                ours.append(int(pid))
    if len(ours) != 1:
        raise AssertionError("expected one running application on %s, found %r of %r" % (data_home, ours, running))
    return ours[0]


def application_processes():
    """Every running application's core process and its web processes: (pid, "core" | "web")."""
    binary = os.path.realpath(BINARY)
    parents, exes, cmdlines = {}, {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            exes[int(entry)] = os.path.realpath("/proc/%s/exe" % entry)
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                cmdlines[int(entry)] = cmdline.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
    core = [pid for pid, exe in exes.items() if exe == binary]
    found = [(pid, "core") for pid in core]
    for pid, cmdline in cmdlines.items():
        if "WebKitWebProcess" not in cmdline:
            continue
        parent = parents.get(pid)
        while parent and parent not in core and parent != 1:
            parent = parents.get(parent)
        if parent in core:
            found.append((pid, "web"))
    return found


def wait_for_exit(pid, seconds):
    """True once the process has ended, false when it still runs after `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and os.path.exists("/proc/%d" % pid):
        time.sleep(0.05)
    return not os.path.exists("/proc/%d" % pid)


class AppTestCase(unittest.TestCase):
    """Each test class gets a fresh data directory; start() may be called again to restart."""

    @classmethod
    def setUpClass(cls):
        if not BINARY:
            raise unittest.SkipTest("VELMORA_BINARY is not set")
        cls.data_home = tempfile.mkdtemp(prefix="velmora-e2e-")
        cls.app = None

    @classmethod
    def tearDownClass(cls):
        if cls.app:
            cls.app.quit()
        shutil.rmtree(cls.data_home, ignore_errors=True)

    @classmethod
    def start(cls):
        if cls.app:
            cls.app.quit()
        cls.app = App(cls.data_home)
        return cls.app


# Calls window.velmoraTest[name](...args) of a test page and hands back {ok, value} or {ok, error}:
# driver.execute_async_script(CALL, name, [args...]).
CALL = """
const [name, args, done] = arguments;
window.velmoraTest[name](...args).then(v => done({ok: true, value: v === undefined ? null : v}),
                                       e => done({ok: false, error: String(e && e.message || e)}));
"""


def call_test_page(app, name, *args):
    """A test page's window.velmoraTest[name](...args), for benches: its value, or the bench stops."""
    result = app.driver.execute_async_script(CALL, name, list(args))
    if not result["ok"]:
        raise SystemExit("%s failed: %s" % (name, result["error"]))
    return result["value"]


def wait_until(predicate, timeout, what):
    """The predicate's first true value within `timeout` seconds, for benches; else the bench stops."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise SystemExit("timed out waiting for " + what)


PEERS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "peers")


def start_smtp_peer(test_class):
    """Starts the loopback SMTP peer for a test class (stopped and removed at class clean-up),
    returns its ports.env as a dict, and makes the application started next trust its test CA."""
    peer_dir = tempfile.mkdtemp(prefix="velmora-smtp-peer-")
    test_class.addClassCleanup(shutil.rmtree, peer_dir, ignore_errors=True)  # runs last, after the stop
    env = dict(os.environ, VELMORA_PEER_OWNER_PID=str(os.getpid()))
    subprocess.run([os.path.join(PEERS, "smtp-peer.sh"), "start", peer_dir], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    test_class.addClassCleanup(subprocess.run, [os.path.join(PEERS, "smtp-peer.sh"), "stop", peer_dir], check=False)
    with open(os.path.join(peer_dir, "ports.env")) as f:
        peer = dict(line.strip().split("=", 1) for line in f if "=" in line)
    os.environ["VELMORA_TEST_CA_FILE"] = peer["SMTP_CA_FILE"]
    test_class.addClassCleanup(os.environ.pop, "VELMORA_TEST_CA_FILE", None)
    return peer_dir, peer


class _Handler(http.server.BaseHTTPRequestHandler):
    routes = {}

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        status, content_type, body = self.routes.get(path, (404, "text/html", "<h1>Not found</h1>"))
        self.server.requests.append(self.path)
        data = body.encode() if isinstance(body, str) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


@contextlib.contextmanager
def http_server(routes):
    """A loopback HTTP server answering {path: (status, content type, body)}."""
    handler = type("Handler", (_Handler,), {"routes": routes})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.requests = []
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield server, "http://127.0.0.1:%d" % server.server_address[1]
    finally:
        server.shutdown()
        server.server_close()
