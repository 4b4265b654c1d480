#!/bin/bash
# Mailbox scan benchmark: bench/mailbox_scan against dovecot on loopback (tests/peers/imap-peer.sh,
# user bulk@example.test: 60 messages of about 8 KB, the newest 50 scanned), taking turns round by
# round with its reference, bench/mailbox_scan_reference.py (one bare Python imaplib session doing
# the same IMAP work: LOGIN, EXAMINE "INBOX", FETCH of the newest 50 with "(UID RFC822)", LOGOUT),
# and the ratio of ours to it (and, beside it, to two such sessions started side by side, the two
# connections a bare client would open for the two scans); then bench/mailbox_scan_phases (where one session's time goes, step
# by step, on the wall clock and the CPU clock, alone and side by side); then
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
ninja -C "$build" mailbox_scan mailbox_scan_phases quoted_html_scan >/dev/null

work=$(mktemp -d)
cleanup() {
  bash "$root/tests/peers/imap-peer.sh" stop "$work" || true
  rm -rf "$work"
}
trap cleanup EXIT
bash "$root/tests/peers/imap-peer.sh" start "$work"
# shellcheck disable=SC1091
. "$work/ports.env"
VELMORA_TEST_CA_FILE=$VELMORA_IMAP_CA_FILE "$build/bench/mailbox_scan" "$VELMORA_IMAP_PORT" "$rounds" \
  python3 "$here/mailbox_scan_reference.py" "$VELMORA_IMAP_PORT" "$VELMORA_IMAP_CA_FILE" --serve
VELMORA_TEST_CA_FILE=$VELMORA_IMAP_CA_FILE "$build/bench/mailbox_scan_phases" "$VELMORA_IMAP_PORT" "$rounds"
"$build/bench/quoted_html_scan"
