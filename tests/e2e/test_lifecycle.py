"""Start-up and shutdown of the real executable, outside WebDriver."""
import os
import signal
import subprocess
import tempfile
import time
import unittest

from harness import BINARY


def launch(extra_env=None):
    env = dict(os.environ, XDG_DATA_HOME=tempfile.mkdtemp(prefix="velmora-life-"))
    env.update(extra_env or {})
    return subprocess.Popen([BINARY], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def wait_for_window(process, seconds=15):
    """True once the window is up: the web view starts its helper processes when the window opens."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return False
        children = subprocess.run(["pgrep", "-P", str(process.pid)], capture_output=True, text=True).stdout
        if children.strip():
            return True
        time.sleep(0.1)
    return False


@unittest.skipUnless(BINARY, "VELMORA_BINARY is not set")
class LifecycleTest(unittest.TestCase):
    def test_sigterm_quits_cleanly(self):
        process = launch()
        self.assertTrue(wait_for_window(process))
        process.send_signal(signal.SIGTERM)
        out, err = process.communicate(timeout=20)
        self.assertEqual(process.returncode, 0, err)

    def test_missing_credential_store_is_reported_and_start_up_goes_on(self):
        process = launch({"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/velmora-bus"})
        self.assertTrue(wait_for_window(process), "the window did not open")
        process.send_signal(signal.SIGTERM)
        out, err = process.communicate(timeout=20)
        lines = [l for l in err.splitlines() if l.startswith("Velmora secure credential storage initialization failed: ")]
        self.assertEqual(len(lines), 1, err)
        self.assertEqual(process.returncode, 0)
