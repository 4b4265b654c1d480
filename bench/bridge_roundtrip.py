"""Round trips per second over the command bridge in the real web view.

Run: tests/e2e/run build/test/core/velmora bench/bridge_roundtrip.py [N]
Measures, inside the page, N sequential calls of (a) a synchronous command through the dispatcher
(`release_get_json` with a URL it refuses before any network traffic) and (b) the shell's
`app_version` operation, and N calls of (a) issued all at once.
"""
import sys
import tempfile

from harness import App

N = int(sys.argv[1]) if len(sys.argv) > 1 else 2000

MEASURE = """
const [n, done] = arguments;
const h = window.webkit.messageHandlers;
const command = () => h.velmora.postMessage({cmd: 'release_get_json', args: {request: {url: 'ftp://x/'}}}).catch(() => 0);
const shell = () => h.velmoraShell.postMessage({op: 'app_version'});
(async () => {
  const out = {};
  for (const [name, call] of [['command', command], ['shell', shell]]) {
    for (let i = 0; i < 200; i++) await call();            // warm-up
    const t0 = performance.now();
    for (let i = 0; i < n; i++) await call();
    out[name] = n / ((performance.now() - t0) / 1000);
  }
  const t0 = performance.now();
  await Promise.all(Array.from({length: n}, command));
  out.parallel = n / ((performance.now() - t0) / 1000);
  done(out);
})();
"""

app = App(tempfile.mkdtemp(prefix="velmora-bench-"))
try:
    app.driver.set_script_timeout(600)
    result = app.driver.execute_async_script(MEASURE, N)
    print("bridge round trips per second (N=%d):" % N)
    print("  sync command, sequential: %8.0f/s (%.3f ms each)" % (result["command"], 1000 / result["command"]))
    print("  shell operation, sequential: %8.0f/s (%.3f ms each)" % (result["shell"], 1000 / result["shell"]))
    print("  sync command, all at once: %8.0f/s" % result["parallel"])
finally:
    app.quit()
