"""What the user made survives damage to what is stored and a quit at once: the real application
restarts on a data directory whose IndexedDB database was damaged with the application closed."""
import glob
import os
import sqlite3
import struct
import subprocess
import time
import zlib

from selenium.webdriver.support.ui import WebDriverWait

from harness import CALL, AppTestCase, application_pid, wait_for_exit


CONTACTS = "velmora-contact-storage"
CAMPAIGNS = "velmora-campaign-storage"
SENDERS = "velmora-sender-accounts"


def database_file(data_home):
    files = glob.glob(os.path.join(data_home, "velmora", "databases", "indexeddb", "**", "IndexedDB.sqlite3"), recursive=True)
    assert len(files) == 1, files
    return files[0]


def record_key(raw):
    # WebKit keeps a key as a small header followed by the text in UTF-16: compare the text.
    return "".join(ch for ch in raw if ch != "\x00")[2:]


def truncate_values(data_home, wanted):
    """Cuts the stored bytes of each key in `wanted` (or the first key for which it answers true)
    to half: the web view then reads the value back as null."""
    done = []
    with sqlite3.connect(database_file(data_home)) as db:
        for rowid, raw in db.execute("SELECT recordID, key FROM Records").fetchall():
            key = record_key(raw)
            if not wanted(key, done):
                continue
            value = db.execute("SELECT value FROM Records WHERE recordID = ?", (rowid,)).fetchone()[0]
            db.execute("UPDATE Records SET value = ? WHERE recordID = ?", (value[: len(value) // 2], rowid))
            done.append(key)
    return done


class KeepingTestCase(AppTestCase):
    def open_test_page(self):
        self.app.open_page("testpages/keeping.html")
        WebDriverWait(self.app.driver, 20).until(
            lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))

    def call(self, name, *args):
        answer = self.app.driver.execute_async_script(CALL, name, list(args))
        self.assertTrue(answer["ok"], answer)
        return answer["value"]

    def start_page_notices(self, expected):
        """The storage notices the application's start page shows once its stores have loaded."""
        texts = "return Array.from(document.querySelectorAll('.storage-notice-text'), n => n.textContent)"
        if expected:
            WebDriverWait(self.app.driver, 30).until(lambda d: len(d.execute_script(texts)) >= expected)
        else:
            WebDriverWait(self.app.driver, 30).until(lambda d: d.execute_script("return !!document.querySelector('#root > *')"))
            time.sleep(3)
        return self.app.driver.execute_script(texts)

    def stop(self):
        self.app.quit()
        type(self).app = None
        time.sleep(0.5)

    def quit_by_the_page(self, call, *args):
        pid = application_pid(self.data_home)
        self.app.driver.execute_async_script(
            "const args = Array.from(arguments); const done = args.pop(); const name = args.shift();"
            "window.velmoraTest[name](...args).then(done, e => done(String(e)));", call, *args)
        self.assertTrue(wait_for_exit(pid, 30), "the application did not quit")
        with __import__("contextlib").suppress(Exception):
            self.app.driver.quit()
        type(self).app = None


class DamagedStorageTest(KeepingTestCase):
    def test_damaged_values_are_kept_and_everything_readable_loads(self):
        self.start()
        self.app.driver.set_script_timeout(120)
        self.open_test_page()
        self.assertEqual(self.call("seed", 1230)["contacts"], 1230)
        before = self.call("read")
        self.assertEqual(sorted(before["manifests"][CONTACTS]["parts"]),
                         ["%s/chunk-%d" % (CONTACTS, n) for n in range(3)] + ["%s/lists" % CONTACTS])
        # A 2 MB picture in a template and in the builder's library: nothing of it in localStorage.
        self.assertEqual([t["name"] for t in before["templates"]], ["Large picture"])
        self.assertGreater(before["templates"][0]["htmlLength"], 2_700_000)
        self.assertGreater(before["assets"][0]["length"], 2_700_000)
        self.assertNotIn("velmora-template-storage", before["localKeys"])
        self.assertNotIn("velmora-email-assets-v1", before["localKeys"])
        self.call("damageKeyValue", SENDERS)
        self.stop()

        # With the application closed: the contacts' head, one chunk of 500 contacts and one
        # campaign lose half their bytes.
        damaged = truncate_values(self.data_home, lambda key, done: key in (CONTACTS, CONTACTS + "/chunk-1")
                                  or (key.startswith(CAMPAIGNS + "/") and not any(k.startswith(CAMPAIGNS) for k in done)))
        self.assertEqual(len(damaged), 3, damaged)
        damaged_campaign = next(key for key in damaged if key.startswith(CAMPAIGNS))

        self.start()
        self.app.driver.set_script_timeout(120)
        # The application's own page reads the stores first and tells the user what was set aside.
        notices = self.start_page_notices(3)
        self.open_test_page()
        after = self.call("read")
        self.assertEqual(set(after["loadStates"].values()), {"hydrated"}, after["loadStates"])
        # The head was rebuilt from the readable chunks: 730 of 1,230 contacts, not none.
        self.assertEqual(after["contacts"], 730)
        self.assertEqual(after["distinctContacts"], 730)
        self.assertEqual(len(after["campaigns"]), 1)
        self.assertEqual([t["name"] for t in after["templates"]], ["Large picture"])
        self.assertEqual(len(after["assets"]), 1)
        # The unreadable values are still there, named in the manifests and the notices.
        self.assertIn(CONTACTS + "/chunk-1", after["unreadableDatabaseKeys"])
        self.assertIn(damaged_campaign, after["unreadableDatabaseKeys"])
        self.assertEqual(after["manifests"][CONTACTS]["kept"], [CONTACTS + "/chunk-1"])
        self.assertEqual(after["manifests"][CAMPAIGNS]["kept"], [damaged_campaign])
        self.assertEqual(len(notices), 3, notices)
        for key in (CONTACTS + "/chunk-1", damaged_campaign, SENDERS + ":kept-aside:"):
            self.assertTrue(any(key in text for text in notices), (key, notices))
        self.assertEqual(len(after["keptAsideLocal"]), 1)
        self.assertTrue(after["keptAsideLocal"][0].startswith(SENDERS + ":kept-aside:"))
        self.assertNotIn(SENDERS, after["localKeys"])

        # The next start finds nothing new to set aside and loses nothing more.
        self.stop()
        self.start()
        self.app.driver.set_script_timeout(120)
        self.assertEqual(self.start_page_notices(0), [])
        self.open_test_page()
        again = self.call("read")
        self.assertEqual(again["contacts"], 730)
        self.assertEqual(len(again["campaigns"]), 1)
        self.assertEqual(again["keptAsideLocal"], after["keptAsideLocal"])
        self.assertEqual(again["keptAsideDatabase"], after["keptAsideDatabase"])
        self.assertEqual(again["unreadableDatabaseKeys"], after["unreadableDatabaseKeys"])
        self.assertEqual(again["notices"], [])


class StudioSavedAtQuitTest(KeepingTestCase):
    def test_a_studio_edit_made_just_before_quitting_is_kept(self):
        self.start()
        self.open_test_page()
        self.quit_by_the_page("editStudioAndQuit", "Renamed at quit")
        self.start()
        self.open_test_page()
        self.assertEqual(self.call("read")["studioDocumentName"], "Renamed at quit")


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)


def png(width, height, damaged):
    rows = b"".join(b"\x00" + b"\xc0\x20\x20" * width for _ in range(height))
    data = zlib.compress(rows)
    if damaged:
        data = b"\x78\x9c" + bytes((n * 37) & 0xff for n in range(len(data)))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", data) + png_chunk(b"IEND", b"")


def data_url(content):
    import base64
    return "data:image/png;base64," + base64.b64encode(content).decode()


class PdfWithDamagedBackgroundTest(KeepingTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.start()
        cls.app.driver.set_script_timeout(120)
        KeepingTestCase.open_test_page(cls)

    def test_both_renderers_skip_a_background_image_whose_data_is_damaged(self):
        good, bad = data_url(png(8, 8, False)), data_url(png(8, 8, True))
        for label, url in (("good", good), ("damaged", bad)):
            studio = self.call("renderStudioPdf", "#ffffff url(%s)" % url)
            campaign = self.call("renderCampaignPdf", "<div style=\"height:200px;background-image:url('%s')\">Offer</div>" % url)
            print("\n%s background: studio PDF %.0f ms, campaign PDF %.0f ms" % (label, studio["ms"], campaign["ms"]))
            self.assertIsNone(studio["error"], (label, studio))
            self.assertGreaterEqual(studio["pages"], 1)
            self.assertIsNone(campaign["error"], (label, campaign))
            self.assertGreater(campaign["size"], 1000)


def close_window_like_the_window_manager(title):
    """Sends WM_DELETE_WINDOW to the application's top-level window, as its close button does."""
    import ctypes
    import re
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    ids = [int(m.group(1), 16) for m in re.finditer(r"^\s+(0x[0-9a-f]+) \"%s\"" % re.escape(title), tree, re.M)]
    assert len(ids) == 1, tree
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = ids[0]
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, ids[0], 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


class StudioSavedWhenTheWindowClosesTest(KeepingTestCase):
    def test_a_studio_edit_typed_just_before_the_window_is_closed_is_kept(self):
        from selenium.webdriver.common.by import By
        self.start()
        driver = self.app.driver
        WebDriverWait(driver, 30).until(lambda d: d.find_element(
            By.XPATH, "//nav[@aria-label='Main navigation']//button[normalize-space(.)='AI Studio']")).click()
        name = WebDriverWait(driver, 30).until(lambda d: d.find_element(By.XPATH, "//input[@aria-label='Email name']"))
        name.clear()
        name.send_keys("Typed before closing")
        pid = application_pid(self.data_home)
        close_window_like_the_window_manager(driver.title)
        self.assertTrue(wait_for_exit(pid, 30), "the window did not close")
        with __import__("contextlib").suppress(Exception):
            driver.quit()
        type(self).app = None
        self.start()
        stored = self.app.driver.execute_script("return localStorage.getItem('velmora.studio.standalone.document.v1')")
        self.assertIsNotNone(stored)
        self.assertEqual(__import__("json").loads(stored)["name"], "Typed before closing")
