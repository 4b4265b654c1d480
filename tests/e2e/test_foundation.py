"""The window, the command bridge and the shell operations, driven like a user's page drives them."""
import ctypes
import json
import os
import subprocess

from harness import AppTestCase, http_server

RELEASE_BODY = {"success": True, "request_id": "req-7", "release": {"version": "0.2.0"}}
RELEASE_ROUTES = {
    "/api/releases/latest": (200, "application/json", RELEASE_BODY),
    "/missing": (404, "application/json", {"success": False, "code": "NOT_FOUND"}),
    **{"/r%d" % i: (200, "application/json", {"n": i}) for i in range(10)},
}


class FoundationTest(AppTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The release service of this test build: a loopback server, named to the app at its start.
        cls.release_server, cls.release_base = cls.enterClassContext(http_server(RELEASE_ROUTES))
        os.environ["VELMORA_TEST_RELEASE_ORIGIN"] = cls.release_base
        cls.addClassCleanup(os.environ.pop, "VELMORA_TEST_RELEASE_ORIGIN", None)
        cls.start()

    def test_window_shows_the_interface_layer(self):
        self.assertEqual(self.app.driver.title, "Velmora")
        self.assertTrue(self.app.driver.execute_script("return !!document.getElementById('root')"))
        # The page's style sheets are served with their content type and applied.
        rules = self.app.driver.execute_script("return [...document.styleSheets].map(s => s.cssRules.length)")
        self.assertTrue(rules and all(n > 0 for n in rules), rules)
        self.app.screenshot("foundation-window.png")

    def test_font_stack_leaves_out_only_the_families_the_machine_lacks(self):
        # The interface's stack; the core narrows it to what the machine has before the first paint.
        stack = ["Inter", "ui-sans-serif", "-apple-system", "BlinkMacSystemFont", "Segoe UI", "sans-serif"]
        # ui-sans-serif stays as a generic family only where the web view gives it a meaning; the
        # releases that take it for a family name (up to 2.50) pass over it like a missing family.
        webkit = ctypes.CDLL("libwebkit2gtk-4.1.so.0")
        version = (webkit.webkit_get_major_version(), webkit.webkit_get_minor_version())
        generic = {"ui-sans-serif", "sans-serif"} if version > (2, 50) else {"sans-serif"}

        def installed(family):
            listed = subprocess.run(["fc-list", ":family=" + family, "family"], capture_output=True, text=True,
                                    check=True).stdout
            return bool(listed.strip())

        expected = [family for family in stack if family in generic or installed(family)]
        used = self.app.driver.execute_script("return getComputedStyle(document.documentElement).fontFamily")
        self.assertEqual([family.strip().strip("'\"") for family in used.split(",")], expected, used)

    def test_the_narrowed_font_stack_draws_what_the_whole_stack_draws(self):
        # Text in the page's stack and in the whole stack the interface writes, at the sizes and
        # weights of the home page, has the same width: the families left out were never used.
        widths = self.app.driver.execute_script("""
            const whole = "Inter, ui-sans-serif, -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif";
            const page = getComputedStyle(document.documentElement).fontFamily;
            const text = 'Workspace score 0 of 4 setup steps complete. Email. Calls. Conversions. WMQ iil 0123456789';
            const out = [];
            for (const size of [12, 13, 14, 15, 16, 20, 28, 34]) {
              for (const weight of [400, 600, 700, 800]) {
                const widthIn = (family) => {
                  const span = document.createElement('span');
                  Object.assign(span.style, {fontFamily: family, fontSize: size + 'px', fontWeight: String(weight),
                                             position: 'absolute', whiteSpace: 'nowrap'});
                  span.textContent = text;
                  document.body.appendChild(span);
                  const width = span.getBoundingClientRect().width;
                  span.remove();
                  return width;
                };
                out.push([size, weight, widthIn(page), widthIn(whole)]);
              }
            }
            return out;""")
        for size, weight, narrowed, whole in widths:
            with self.subTest(size=size, weight=weight):
                self.assertGreater(whole, 0)
                self.assertEqual(narrowed, whole)

    def test_unknown_and_malformed_commands_are_rejected(self):
        self.assertEqual(self.app.invoke("nope"), {"ok": False, "error": "Command nope not found"})
        self.assertEqual(self.app.invoke("Release_get_json")["error"], "Command Release_get_json not found")
        cases = [
            ({"args": {}}, "Invalid command message"),
            ({"cmd": 5}, "Invalid command message"),
            ("just text", "Invalid command message"),
            ({"cmd": "release_get_json", "args": [1, 2]}, "invalid args for command `release_get_json`"),
            ({"cmd": "release_get_json", "args": {}},
             "invalid args `request` for command `release_get_json`: "
             "command release_get_json missing required key request"),
            ({"cmd": "release_get_json", "args": {"request": {"url": 5}}},
             "invalid args `request` for command `release_get_json`: invalid type"),
        ]
        for message, text in cases:
            with self.subTest(message=message):
                answer = self.app.post("velmora", message)
                self.assertFalse(answer["ok"], answer)
                self.assertIn(text, answer["error"])
        undefined = self.app.driver.execute_async_script(
            "const done = arguments[0];"
            "window.webkit.messageHandlers.velmora.postMessage(undefined)"
            ".then(v => done('resolved ' + v), e => done('rejected ' + e.message));")
        self.assertTrue(undefined.startswith("rejected Invalid command message"), undefined)

    def test_release_request_round_trip(self):
        base = self.release_base
        ok = self.app.invoke("release_get_json", {"request": {"url": base + "/api/releases/latest?channel=stable"}})
        self.assertTrue(ok["ok"], ok)
        self.assertEqual(ok["value"]["status"], 200)
        self.assertEqual(json.loads(ok["value"]["body"]), RELEASE_BODY)
        missing = self.app.invoke("release_get_json", {"request": {"url": base + "/missing"}})
        self.assertEqual(missing["value"]["status"], 404)
        refused = self.app.invoke("release_get_json", {"request": {"url": "ftp://127.0.0.1/x"}})
        self.assertEqual(refused, {"ok": False, "error": "Release service URL must use HTTP or HTTPS."})

    def test_release_request_goes_to_the_release_service_only(self):
        with http_server({"/secret": (200, "application/json", {"leaked": True})}) as (other, other_base):
            refused = self.app.invoke("release_get_json", {"request": {"url": other_base + "/secret"}})
            self.assertEqual(refused, {"ok": False, "error": "Release service URL must point to the release service at "
                                                            + self.release_base + "."})
            self.assertEqual(other.requests, [])

    def test_concurrent_calls_each_get_their_own_answer(self):
        answers = self.app.driver.execute_async_script(
            """
            const [base, done] = arguments;
            const calls = [];
            for (let i = 0; i < 10; i++) {
              calls.push(window.webkit.messageHandlers.velmora.postMessage(
                {cmd: 'release_get_json', args: {request: {url: base + '/r' + i}}}).then(r => JSON.parse(r.body).n));
            }
            calls.push(window.webkit.messageHandlers.velmora.postMessage({cmd: 'nope'}).catch(e => e.message));
            Promise.all(calls).then(done, e => done(String(e)));
            """, self.release_base)
        self.assertEqual(answers, list(range(10)) + ["Command nope not found"])

    def test_gathered_requests_are_answered_as_single_messages(self):
        requests = [
            {"cmd": "nope"},
            {"cmd": "release_get_json", "args": {"request": {"url": "ftp://127.0.0.1/x"}}},
            {"cmd": "release_get_json", "args": {}},
            {"cmd": "release_get_json", "args": [1, 2]},
            {"args": {}},
        ]
        texts = [json.dumps(r) for r in requests] + ["not json"]
        answer = self.app.post("velmoraGathered", {"channel": "foundation", "first": 40, "requests": "\n".join(texts)})
        self.assertTrue(answer["ok"], answer)
        lines = answer["value"].split("\n")
        self.assertEqual([line.split(" ", 1)[0] for line in lines], [str(40 + i) for i in range(len(texts))])
        for line, request in zip(lines, requests + ["not json"]):
            with self.subTest(request=request):
                single = self.app.post("velmora", request) if request != "not json" else None
                kind, payload = line.split(" ", 1)[1][0], json.loads(line.split(" ", 1)[1][1:])
                self.assertEqual(kind, "!")
                if single is not None:
                    self.assertEqual(payload, single["error"])
                else:
                    self.assertTrue(payload.startswith("Invalid command message: "), payload)
        for message, text in [
            ({"channel": "foundation", "first": -1, "requests": ""}, "Invalid gathered message: `first`"),
            ({"channel": "foundation", "first": 0, "requests": "\n".join(["{}"] * 257)},
             "Invalid gathered message: it carries more than 256 requests."),
            ("just text", "Invalid gathered message: expected an object"),
        ]:
            refused = self.app.post("velmoraGathered", message)
            self.assertFalse(refused["ok"], refused)
            self.assertIn(text, refused["error"])

    def test_gathered_requests_of_asynchronous_commands_are_answered_as_single_messages(self):
        # Written as the page's client writes them ("cmd" first, no blanks), so that the core reads
        # each in its command's task; the answers may then come in the replies to later messages.
        # Each text with the error it must get, or None: the answer of the same single message.
        cases = [
            ('{"cmd":"has_smtp_credential","args":{"input":{"accountKey":"Nobody@Velmora.test"}}}', None),
            ('{"cmd":"has_smtp_credential","args":{"input":{}}}', None),
            ('{"cmd":"has_smtp_credential","args":{}}', None),
            ('{"cmd":"has_smtp_credential","args":[1]}', None),
            ('{"cmd":"send_saved_smtp_test_email","args":{"accountKey":"a"}}', None),
            ('{"cmd":"has_smtp_credential","args":{"input":{"accountKey":"a","accountKey":"b"}}}',
             "invalid args `input` for command `has_smtp_credential`: duplicate field `accountKey`"),
            ('{"cmd":"has_smtp_credential","cmd":"nope","args":{}}', "Invalid command message: duplicate field `cmd`"),
            ('{"cmd":"has_smtp_credential","args":{"input":{"accountKey":"x"}}} trailing', "Invalid command message: "),
        ]
        texts = [text for text, _ in cases]
        answers = self.app.driver.execute_async_script("""
            const [texts, done] = arguments;
            const gathered = window.webkit.messageHandlers.velmoraGathered;
            const lines = new Map();
            const collect = (reply) => {
              for (const line of reply === '' ? [] : reply.split('\\n')) lines.set(Number(line.split(' ', 1)[0]), line);
              if (lines.size >= texts.length) done([...lines.entries()].sort((a, b) => a[0] - b[0]).map(e => e[1]));
              else gathered.postMessage({channel: 'foundation-tasks', first: 500 + texts.length, requests: ''})
                .then(collect, e => done(String(e)));
            };
            gathered.postMessage({channel: 'foundation-tasks', first: 500, requests: texts.join('\\n')})
              .then(collect, e => done(String(e)));
            """, texts)
        self.assertEqual([line.split(" ", 1)[0] for line in answers], [str(500 + i) for i in range(len(texts))])
        for line, (text, error) in zip(answers, cases):
            with self.subTest(request=text):
                kind, payload = line.split(" ", 1)[1][0], json.loads(line.split(" ", 1)[1][1:])
                if error is not None:
                    self.assertEqual(kind, "!")
                    self.assertTrue(payload.startswith(error), payload)
                    continue
                single = self.app.post("velmora", json.loads(text))
                if single["ok"]:
                    self.assertEqual((kind, payload), ("=", single["value"]))
                else:
                    self.assertEqual((kind, payload), ("!", single["error"]))

    def test_shell_operations(self):
        self.assertEqual(self.app.post("velmoraShell", {"op": "app_version"}), {"ok": True, "value": "0.1.4"})
        info = self.app.post("velmoraShell", {"op": "platform_info"})
        self.assertEqual(info["value"]["os"], "linux")
        refused = self.app.post("velmoraShell", {"op": "open_url", "args": {"url": "file:///etc/passwd"}})
        self.assertFalse(refused["ok"])

    def test_inline_script_does_not_run(self):
        ran = self.app.driver.execute_async_script(
            """
            const done = arguments[0];
            window.__inlineRan = false;
            const s = document.createElement('script');
            s.textContent = 'window.__inlineRan = true';
            document.body.appendChild(s);
            const img = document.createElement('img');
            img.setAttribute('onerror', 'window.__inlineRan = true');
            img.src = 'velmora://app/missing.png';
            document.body.appendChild(img);
            setTimeout(() => done(window.__inlineRan), 500);
            """)
        self.assertFalse(ran)
