#!/bin/bash
# Mailbox scan benchmark: bench/mailbox_scan against dovecot on loopback (tests/peers/imap-peer.sh,
# user bulk@example.test: 60 messages of about 8 KB, the newest 50 scanned); in the same run the
# reference, bench/mailbox_scan_reference.py (one bare Python imaplib session doing the same IMAP
# work: LOGIN, EXAMINE, FETCH of the newest 50 with "(UID RFC822)", LOGOUT), and the ratio of our
# bounce + reply scan (side by side, as a mailbox sync runs them) to it; then
# bench/quoted_html_scan (no network: one reply of nested <blockquote> from 128 KB to 2 MB, whose
# time per megabyte stays flat when the scan is linear in the message's size).
#   bench/mailbox-scan.sh [BUILD_DIR] [ROUNDS]   (default build/bench-mailbox, 20 rounds)
# The build is a release build with the test hooks on: the peer's certificate comes from the test
# CA, which only a test build trusts. Runs as root, like the peer.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
root=$(dirname "$here")
build=${1:-$root/build/bench-mailbox}
rounds=${2:-20}

if [ ! -x "$build/bench/mailbox_scan" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TEST_HOOKS=ON -DVELMORA_BUILD_UI=OFF >/dev/null
fi
ninja -C "$build" mailbox_scan quoted_html_scan >/dev/null

work=$(mktemp -d)
cleanup() {
  bash "$root/tests/peers/imap-peer.sh" stop "$work" || true
  rm -rf "$work"
}
trap cleanup EXIT
bash "$root/tests/peers/imap-peer.sh" start "$work"
# shellcheck disable=SC1091
. "$work/ports.env"
VELMORA_TEST_CA_FILE=$VELMORA_IMAP_CA_FILE "$build/bench/mailbox_scan" "$VELMORA_IMAP_PORT" "$rounds" | tee "$work/ours"
python3 "$here/mailbox_scan_reference.py" "$VELMORA_IMAP_PORT" "$VELMORA_IMAP_CA_FILE" "$rounds" > "$work/reference"
python3 - "$work/ours" "$work/reference" <<'PY'
import sys
ours = {}
for line in open(sys.argv[1]):
    words = line.split()
    if words[:1] == ["ours"]:
        ours[words[1]] = (float(words[2]), float(words[3]))
_, median, minimum, maximum, messages, size = open(sys.argv[2]).read().split()
median, minimum = float(median), float(minimum)
print(f"reference: one imaplib session, {messages} messages ({size} bytes): median {median:.1f} ms (min {minimum:.1f}, max {float(maximum):.1f})")
for name, (m, low) in ours.items():
    print(f"ratio ours/reference, bounce + reply scan {name}: median {m / median:.2f} (ours {m:.1f} ms / {median:.1f} ms), min {low / minimum:.2f}")
PY
"$build/bench/quoted_html_scan"
