#!/usr/bin/python3
"""Bytes a mailbox sync downloads: the sync's two scans (build/.../bench/mailbox_sync_bytes, one
process, passes on demand) against dovecot on loopback (tests/peers/imap-peer.sh), through a small
TCP relay that counts the bytes it forwards from the server to the client.

The INBOX of fresh@example.test gets 50 messages of about 41 KB (about 2 MB in the window of 50).
Each run starts the driver afresh (nothing remembered) and makes four passes: the first (the whole
window), an idle one, one right after a new message arrived, and an idle one again. Goals: an idle
pass downloads at most 64 KB; the new message is downloaded in the pass after it arrived and never
again.

  bench/mailbox_sync_bytes.py [BUILD_DIR] [--runs N]   (default build/test, 3 runs; runs as root)
"""

import argparse
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.realpath(__file__))
ROOT = os.path.dirname(HERE)
USER, PASSWORD = "fresh@example.test", "fresh-pass"
LINE = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.\n"


class Relay:
    """Forwards 127.0.0.1:port to the server's port, counting the bytes the server sent."""

    def __init__(self, server_port):
        self.server_port = server_port
        self.lock = threading.Lock()
        self.downloaded = 0
        self.open = 0
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            client, _ = self.listener.accept()
            server = socket.create_connection(("127.0.0.1", self.server_port))
            with self.lock:
                self.open += 1
            done = threading.Event()
            threading.Thread(target=self.pipe, args=(client, server, False, done), daemon=True).start()
            threading.Thread(target=self.pipe, args=(server, client, True, done), daemon=True).start()

    def pipe(self, source, target, counted, done):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                if counted:
                    with self.lock:
                        self.downloaded += len(data)
                target.sendall(data)
        except OSError:
            pass
        finally:
            for s in (source, target):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            if counted:
                with self.lock:
                    self.open -= 1

    def settled_count(self):
        for _ in range(200):
            with self.lock:
                if self.open == 0:
                    return self.downloaded
            time.sleep(0.02)
        with self.lock:
            return self.downloaded


def message(i, size):
    head = ("From: Person %d <big%d@example.org>\nTo: %s\nSubject: Re: Proposal %d\n"
            "Date: Thu, 16 Nov 2023 10:%02d:00 +0000\nMessage-ID: <big-%d-%d@example.org>\n"
            "Content-Type: text/plain; charset=utf-8\n\n" % (i, i, USER, i, i % 60, i, time.time_ns()))
    return (head + LINE * max(1, (size - len(head)) // len(LINE))).encode()


def deliver(maildir, data):
    name = "%d.M%dP%d.bench" % (time.time_ns(), os.getpid(), threading.get_ident())
    with open(os.path.join(maildir, "tmp", name), "wb") as f:
        f.write(data)
    os.rename(os.path.join(maildir, "tmp", name), os.path.join(maildir, "new", name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build/test"))
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    driver = os.path.join(args.build, "bench/mailbox_sync_bytes")
    subprocess.run(["ninja", "-C", args.build, "mailbox_sync_bytes"], check=True, stdout=subprocess.DEVNULL)

    work = tempfile.mkdtemp()
    subprocess.run(["bash", os.path.join(ROOT, "tests/peers/imap-peer.sh"), "start", work], check=True)
    try:
        env = dict(line.strip().split("=", 1) for line in open(os.path.join(work, "ports.env")) if "=" in line)
        maildir = os.path.join(work, "dovecot/home/fresh/Maildir")
        for i in range(50):
            deliver(maildir, message(i, 41 * 1024))
        subprocess.run(["chown", "-R", "65534:65534", maildir], check=True)
        relay = Relay(int(env["VELMORA_IMAP_PORT"]))
        environment = dict(os.environ, VELMORA_TEST_CA_FILE=env["VELMORA_IMAP_CA_FILE"])

        rows = {"first": [], "idle": [], "new": [], "idle after new": []}
        new_size = 0
        for run in range(args.runs):
            process = subprocess.Popen([driver, str(relay.port), USER, PASSWORD], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True, env=environment)

            def sync_pass():
                before = relay.settled_count()
                process.stdin.write("pass\n")
                process.stdin.flush()
                answer = process.stdout.readline().strip()
                if not answer.startswith("ok "):
                    sys.exit("the sync failed: " + answer)
                return relay.settled_count() - before

            rows["first"].append(sync_pass())
            rows["idle"].append(sync_pass())
            new = message(1000 + run, 41 * 1024)
            new_size = len(new)
            deliver(maildir, new)
            subprocess.run(["chown", "-R", "65534:65534", maildir], check=True)
            rows["new"].append(sync_pass())
            rows["idle after new"].append(sync_pass())
            process.stdin.close()
            process.wait()

        print("bytes downloaded per sync pass (%d runs; INBOX window of 50 messages of about 41 KB, new message %d bytes)"
              % (args.runs, new_size))
        for name, values in rows.items():
            print("  %-15s min %9d  median %9d  max %9d" % (name, min(values), statistics.median(values), max(values)))
        idle = max(rows["idle"] + rows["idle after new"])
        print("idle pass <= 64 KB: %s (worst %d bytes)" % ("yes" if idle <= 64 * 1024 else "NO", idle))
        print("new message downloaded in the next pass: %s" % ("yes" if min(rows["new"]) >= new_size else "NO"))
    finally:
        subprocess.run(["bash", os.path.join(ROOT, "tests/peers/imap-peer.sh"), "stop", work])
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
