#!/usr/bin/python3
"""A hostile or broken IMAP server on implicit TLS, for the mailbox tests.

It greets, accepts any LOGIN and answers EXAMINE like a real server; what it does with the FETCH
that follows depends on the user name of the LOGIN (the part before "@"):

  trickle-S          sends the FETCH response one byte every S seconds, for ever
  trickle-login-S    answers the LOGIN itself that way
  flood-K-M          answers with K FETCH responses of M bytes each, whatever the range asked for
  exists-N-big-M     an INBOX of N messages; answers the FETCH of all N with N messages of M bytes
  exists-N-big-M-late  the same, 1 s after the FETCH came
  exists-N-parts-M   the same, each message a multipart of tiny text parts
  exists-N-headers-M the same, each message's header block made of M bytes of Received lines
  huge-literal       announces a literal of 5 GB
  close-mid-literal  announces a literal of 1000 bytes, sends 10 of them and closes
  mute-logout        answers the FETCH with one message, then takes LOGOUT without a word and
                     keeps the connection open until the client closes it

  hostile_imap.py --cert C --key K --port-file F

Binds a free port of 127.0.0.1, writes it to F once it listens, and serves every connection on a
thread of its own until it is killed.
"""

import argparse
import os
import re
import socket
import ssl
import threading
import time


def message_of(size, number, layout="big"):
    if layout == "parts":
        head = (
            "From: Flood %d <flood%d@hostile.test>\r\nTo: sender@example.test\r\nSubject: flood %d\r\n"
            "Message-ID: <flood-%d@hostile.test>\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n" % (number, number, number, number)
        ).encode()
        part = b"--b\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
        body = part * max(0, (size - len(head) - 7) // len(part)) + b"--b--\r\n"
        return head + body
    if layout == "headers":
        received = b"Received: from relay.hostile.test by mx.hostile.test; Tue, 1 Jan 2030 00:00:00 +0000\r\n"
        tail = (
            "From: Flood %d <flood%d@hostile.test>\r\nTo: sender@example.test\r\nSubject: flood %d\r\n"
            "Message-ID: <flood-%d@hostile.test>\r\n\r\nhello\r\n" % (number, number, number, number)
        ).encode()
        return received * max(0, (size - len(tail)) // len(received)) + tail
    head = (
        "From: Flood %d <flood%d@hostile.test>\r\nTo: sender@example.test\r\nSubject: flood %d\r\n"
        "Message-ID: <flood-%d@hostile.test>\r\n\r\n" % (number, number, number, number)
    ).encode()
    line = b"x" * 76 + b"\r\n"
    body = line * max(0, (size - len(head)) // len(line))
    return (head + body)[:size] if size >= len(head) else head


class Session:
    def __init__(self, conn):
        self.conn = conn
        self.buffer = b""
        self.mode = ""
        self.exists = 50

    def line(self):
        while b"\r\n" not in self.buffer:
            data = self.conn.recv(4096)
            if not data:
                raise ConnectionError("closed")
            self.buffer += data
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        return line.decode("utf-8", "replace")

    def send(self, data):
        self.conn.sendall(data if isinstance(data, bytes) else data.encode())

    def run(self):
        self.send("* OK hostile IMAP ready\r\n")
        while True:
            line = self.line()
            tag, _, rest = line.partition(" ")
            command = rest.split(" ", 1)[0].upper()
            if command == "LOGIN":
                user = re.match(r'LOGIN "?([^"@ ]*)', rest, re.I)
                self.mode = user.group(1).lower() if user else ""
                big = re.fullmatch(r"exists-(\d+)-(?:big|parts|headers)-(\d+)(-late)?", self.mode)
                if big:
                    self.exists = int(big.group(1))
                login_trickle = re.fullmatch(r"trickle-login-(\d+(?:\.\d+)?)", self.mode)
                if login_trickle:
                    self.trickle(b"* OK [CAPABILITY IMAP4rev1] " + b"x" * 10 ** 6 + b"\r\n", float(login_trickle.group(1)))
                self.send(tag + " OK logged in\r\n")
            elif command == "EXAMINE":
                self.send("* %d EXISTS\r\n* 0 RECENT\r\n%s OK [READ-ONLY] done\r\n" % (self.exists, tag))
            elif command == "FETCH":
                self.fetch(tag)
            elif command == "LOGOUT" and self.mode == "mute-logout":
                while self.conn.recv(4096):
                    pass
                return
            elif command == "LOGOUT":
                self.send("* BYE bye\r\n%s OK done\r\n" % tag)
                return
            else:
                self.send(tag + " BAD unknown\r\n")

    def trickle(self, data, pause):
        for i in range(len(data)):
            self.send(data[i:i + 1])
            time.sleep(pause)

    def fetch(self, tag):
        mode = self.mode
        trickle = re.fullmatch(r"trickle-(\d+(?:\.\d+)?)", mode)
        flood = re.fullmatch(r"flood-(\d+)-(\d+)", mode)
        big = re.fullmatch(r"exists-(\d+)-(big|parts|headers)-(\d+)(-late)?", mode)
        if trickle:
            body = message_of(10 ** 6, 1)
            self.trickle(b"* 1 FETCH (UID 1 RFC822 {%d}\r\n" % len(body) + body, float(trickle.group(1)))
        elif mode == "mute-logout":
            body = message_of(2000, 1)
            self.send(b"* 1 FETCH (UID 1 RFC822 {%d}\r\n" % len(body) + body + b")\r\n")
            self.send(tag + " OK done\r\n")
        elif flood or big:
            count, size = (int(flood.group(1)), int(flood.group(2))) if flood else (self.exists, int(big.group(3)))
            if big and big.group(4):
                time.sleep(1)
            for n in range(1, count + 1):
                body = message_of(size, n, big.group(2) if big else "big")
                self.send(b"* %d FETCH (UID %d RFC822 {%d}\r\n" % ((n - 1) % self.exists + 1, n, len(body)))
                self.send(body)
                self.send(b")\r\n")
            self.send(tag + " OK done\r\n")
        elif mode == "huge-literal":
            self.send("* 1 FETCH (UID 1 RFC822 {5000000000}\r\n")
            time.sleep(30)
        elif mode == "close-mid-literal":
            self.send("* 1 FETCH (UID 1 RFC822 {1000}\r\nFrom: a@b\r\n")
            raise ConnectionError("closing mid-literal")
        else:
            self.send(tag + " OK nothing\r\n")


def serve(conn):
    try:
        Session(conn).run()
    except (OSError, ConnectionError, ssl.SSLError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as out:
        out.write(str(listener.getsockname()[1]))
    os.replace(temporary, args.port_file)
    while True:
        raw, _ = listener.accept()
        raw.settimeout(60)

        def handshake_and_serve(raw=raw):
            try:
                conn = context.wrap_socket(raw, server_side=True)
            except (OSError, ssl.SSLError):
                raw.close()
                return
            serve(conn)

        threading.Thread(target=handshake_and_serve, daemon=True).start()


if __name__ == "__main__":
    main()
