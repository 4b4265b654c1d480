#!/usr/bin/env python3
"""The reference of the mailbox scan benchmark: one bare imaplib session doing the IMAP work of a
mailbox sync's scans, against the same loopback IMAP peer.

Each round is one session: TCP and TLS connection (implicit TLS, the peer's CA trusted, the
certificate and host name verified), LOGIN, EXAMINE "INBOX", one FETCH of the newest 50 messages
with "(UID RFC822)" and LOGOUT, as each scan sends them. A session can also send the FETCH twice:
the commands of both scans of a sync (bounces and replies), in one session. The TLS context is built once, as a script
that opens sessions again and again would build it.

    mailbox_scan_reference.py PORT CA_FILE [ROUNDS]
        prints one line "reference MEDIAN_MS MIN_MS MAX_MS MESSAGES BYTES";
    mailbox_scan_reference.py PORT CA_FILE --serve
        after a warm-up session prints "ready", then runs one session for each line read from
        standard input (an empty line: one FETCH; "2": two) and prints its time in ms, so that
        bench/mailbox_scan can take turns with it.
"""

import imaplib
import ssl
import statistics
import sys
import time

HOST = "127.0.0.1"
USER = "bulk@example.test"
PASSWORD = "bulk-pass"
COUNT = 50


def newest_range(exists, count):
    first = (exists - count if exists > count else 0) + 1
    return f"{first}:{exists}"


def one_session(port, context, fetches=1):
    """Returns the number of messages and of RFC822 bytes fetched (by the last FETCH)."""
    imap = imaplib.IMAP4_SSL(HOST, port, ssl_context=context)
    try:
        imap.login(USER, PASSWORD)
        status, data = imap.select("INBOX", readonly=True)  # EXAMINE
        if status != "OK":
            raise RuntimeError(f"EXAMINE failed: {data}")
        exists = int(data[0])
        if exists == 0:
            return 0, 0
        for _ in range(fetches):
            status, data = imap.fetch(newest_range(exists, COUNT), "(UID RFC822)")
            if status != "OK":
                raise RuntimeError(f"FETCH failed: {data}")
        messages = [item for item in data if isinstance(item, tuple)]
        return len(messages), sum(len(item[1]) for item in messages)
    finally:
        try:
            imap.logout()
        except (imaplib.IMAP4.error, OSError):
            pass


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: mailbox_scan_reference.py PORT CA_FILE [ROUNDS]")
    port = int(sys.argv[1])
    context = ssl.create_default_context(cafile=sys.argv[2])
    serve = len(sys.argv) > 3 and sys.argv[3] == "--serve"
    rounds = max(1, int(sys.argv[3])) if len(sys.argv) > 3 and not serve else 20

    one_session(port, context)  # warm-up, as the C++ side has one
    if serve:
        print("ready", flush=True)
        for line in sys.stdin:
            fetches = int(line) if line.strip() else 1
            start = time.perf_counter()
            messages, _ = one_session(port, context, fetches)
            elapsed = (time.perf_counter() - start) * 1000.0
            if messages != COUNT:
                sys.exit(f"mailbox_scan_reference: fetched {messages} messages, expected {COUNT}")
            print(f"{elapsed:.3f}", flush=True)
        return
    times = []
    messages = size = 0
    for _ in range(rounds):
        start = time.perf_counter()
        messages, size = one_session(port, context)
        times.append((time.perf_counter() - start) * 1000.0)
        if messages != COUNT:
            sys.exit(f"mailbox_scan_reference: fetched {messages} messages, expected {COUNT}")
    times.sort()
    print(f"reference {times[len(times) // 2]:.2f} {times[0]:.2f} {times[-1]:.2f} {messages} {size}")


if __name__ == "__main__":
    main()
