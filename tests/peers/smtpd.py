#!/usr/bin/python3
"""Loopback SMTP server for the tests (Debian's python3-aiosmtpd; run with /usr/bin/python3).

  smtpd.py PKI_DIR STATE_DIR

PKI_DIR holds ca.crt, server.{crt,key} (localhost, 127.0.0.1) and other.{crt,key} (another host
name), as tests/peers/test-ca.sh makes them. Listeners, all on 127.0.0.1, each on a free port:

  starttls    plain greeting, STARTTLS required before anything else, AUTH only after TLS
  implicit    TLS from the first byte, AUTH
  wrong_name  TLS from the first byte with the certificate of another host name
  plain       no TLS at all, AUTH offered in plain text (for the loopback "none" mode)
  no_auth     no TLS and no AUTH offered; accepts mail from anyone
  grumpy      like plain, but answers every NOOP with 554
  black_hole  accepts TCP connections and never says a word

Login: user "sender@velmora.test", password "correct horse battery"; a wrong login gets 535.
Scripted recipients (by the local part's prefix): reject* -> 550 5.1.1, busy* -> 451 4.3.0,
overquota* -> 452 4.2.2 over quota, relay* -> 550 5.7.1 relaying denied, slow* -> the DATA reply comes after 0.5 s, lag* -> the message
is kept on receipt and the DATA reply comes 2 s later, tardy* -> the message is kept on receipt and
the DATA reply comes 0.3 to 0.5 s later, flaky* -> of every hundred messages about 3 are answered
451 4.3.0 after their final dot (not kept) and about 5 are kept and their connection closed without
an answer (flakymore*: about 15 are; VELMORA_PEER_SEED seeds the draw), drop* -> the server closes
the connection
right after accepting the message, sendas* -> the message is refused after its final dot with 550
5.7.60 (not permitted to send as this sender), mute* -> the message is kept but the server never
answers its final dot (nor anything after it), vanish* -> the message is kept and the server closes
the connection without answering the final dot, hush* -> like slow*, and from then on the
connection never answers QUIT ("quit-ignored" in the events). Refused after the final dot (the
message is not kept): defer* -> 451 4.3.0, fullbox* -> 552 5.2.2 mailbox full, content* -> 552 5.7.0
blocked for its content, spam* -> 550 5.7.1 rejected as spam.
Scripted senders (MAIL FROM, by the local part's prefix): bogus* -> 553 5.1.8 sender address
rejected, notmine* -> 550 5.7.1 sender address rejected (not owned by the logged-in user).

STATE_DIR receives:
  ports.env    NAME_PORT=... lines, written once every listener is up
  events.log   one line per event: "connect LISTENER", "auth LISTENER ok|fail", "message LISTENER N"
  mail/N.eml   every accepted message as received; mail/N.json its envelope and listener

When VELMORA_PEER_OWNER_PID is set, the server stops by itself once that process is gone.
When VELMORA_PEER_BENCH=1 (benchmarks only), the plain listener still offers AUTH and checks every
login, but also takes mail from a session that did not log in, so that a reference client without
a login (Postfix's smtp-source) can send to the very same listener as the application.
"""
import asyncio
import json
import os
import random
import signal
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

USER = b"sender@velmora.test"
PASSWORD = b"correct horse battery"

# Refusals of a message after its final dot, by the recipient's local-part prefix, as servers word
# them: a temporary failure, a full mailbox, a content filter and a spam filter.
AFTER_DATA_REFUSALS = (
    ("defer", "451 4.3.0 Error: queue file write error, try again later"),
    ("fullbox", "552 5.2.2 Mailbox full: the recipient is over quota"),
    ("content", "552 5.7.0 This message was blocked because its content presents a potential security issue"),
    ("spam", "550 5.7.1 Message rejected as spam by the content filter"),
)


class Journal:
    """The events log and the message store, shared by every listener's thread."""

    def __init__(self, state_dir):
        self.mail_dir = os.path.join(state_dir, "mail")
        os.makedirs(self.mail_dir, exist_ok=True)
        self.lock = threading.Lock()
        self.events = open(os.path.join(state_dir, "events.log"), "a", buffering=1)
        self.count = 0

    def event(self, *words):
        with self.lock:
            self.events.write(" ".join(str(w) for w in words) + "\n")
            self.events.flush()

    def store(self, listener, envelope):
        with self.lock:
            self.count += 1
            n = self.count
        base = os.path.join(self.mail_dir, "%05d" % n)
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + ".json.tmp", "w") as f:
            json.dump({"listener": listener, "mailFrom": envelope.mail_from, "rcptTos": envelope.rcpt_tos}, f)
        os.rename(base + ".eml.tmp", base + ".eml")
        os.rename(base + ".json.tmp", base + ".json")
        self.event("message", listener, n)
        return n


class Handler:
    def __init__(self, journal, listener):
        self.journal = journal
        self.listener = listener
        # The fate of each "flaky" message, drawn in order from a fixed seed.
        self.flaky = random.Random(int(os.environ.get("VELMORA_PEER_SEED", "36")))

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        local = address.split("@", 1)[0].lower()
        if local.startswith("bogus"):
            return "553 5.1.8 <%s>: Sender address rejected: Domain not found" % address
        if local.startswith("notmine"):
            return "550 5.7.1 <%s>: Sender address rejected: not owned by user %s" % (address, USER.decode())
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 2.1.0 Ok"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        local = address.split("@", 1)[0].lower()
        if local.startswith("reject"):
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown in local recipient table" % address
        if local.startswith("busy"):
            return "451 4.3.0 <%s>: Temporary lookup failure, try again later" % address
        if local.startswith("overquota"):
            return "452 4.2.2 <%s>: Mailbox is over quota, try again later" % address
        if local.startswith("relay"):
            return "550 5.7.1 <%s>: Relaying denied" % address
        envelope.rcpt_tos.append(address)
        return "250 2.1.5 Ok"

    async def handle_QUIT(self, server, session, envelope):
        if getattr(session, "hush", False):
            self.journal.event("quit-ignored", self.listener)
            await asyncio.Event().wait()
        return "221 Bye"

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        # VELMORA_PEER_PIPELINING=1: every listener offers PIPELINING (commands are read in order
        # either way, so pipelined commands are answered as they come).
        session.host_name = hostname
        if os.environ.get("VELMORA_PEER_PIPELINING") == "1":
            responses.insert(1, "250-PIPELINING")
        return responses

    async def handle_NOOP(self, server, session, envelope, arg):
        if self.listener == "grumpy":
            return "554 5.5.0 No probes today"
        return "250 2.0.0 Ok"

    async def handle_DATA(self, server, session, envelope):
        locals_ = [a.split("@", 1)[0].lower() for a in envelope.rcpt_tos]
        if any(l.startswith("slow") or l.startswith("hush") for l in locals_):
            await asyncio.sleep(0.5)
        if any(l.startswith("flaky") for l in locals_):
            roll = self.flaky.random()
            dropped = 0.15 if any(l.startswith("flakymore") for l in locals_) else 0.05
            if roll < 0.03:
                return "451 4.3.0 Temporary server failure, try again later"
            if roll < 0.03 + dropped:
                # Kept, and the connection closed without an answer to the final dot.
                self.journal.store(self.listener, envelope)
                server.transport.abort()
                await asyncio.Event().wait()
        if any(l.startswith("sendas") for l in locals_):
            return "550 5.7.60 SMTP; Client does not have permissions to send as this sender"
        for prefix, reply in AFTER_DATA_REFUSALS:
            if any(l.startswith(prefix) for l in locals_):
                return reply
        n = self.journal.store(self.listener, envelope)
        if any(l.startswith("lag") for l in locals_):
            await asyncio.sleep(2)
        if any(l.startswith("tardy") for l in locals_):
            await asyncio.sleep(random.uniform(0.3, 0.5))
        if any(l.startswith("mute") for l in locals_):
            await asyncio.Event().wait()  # never answers; ends when the client hangs up
        if any(l.startswith("vanish") for l in locals_):
            server.transport.abort()
            await asyncio.Event().wait()
        if any(l.startswith("hush") for l in locals_):
            session.hush = True
        if any(l.startswith("drop") for l in locals_):
            transport = server.transport
            asyncio.get_event_loop().call_later(0.05, transport.close)
        return "250 2.0.0 Ok: queued as VT%05d" % n


class LoggingSMTP(SMTP):
    def __init__(self, *args, journal, listener, **kwargs):
        super().__init__(*args, **kwargs)
        self._journal = journal
        self._listener = listener

    def connection_made(self, transport):
        # After STARTTLS the same connection is made again over TLS: count it once.
        if self._original_transport is None:
            self._journal.event("connect", self._listener)
        super().connection_made(transport)


class LoggingController(Controller):
    def __init__(self, handler, journal, listener, **kwargs):
        self._journal = journal
        self._listener = listener
        super().__init__(handler, **kwargs)

    def factory(self):
        return LoggingSMTP(self.handler, journal=self._journal, listener=self._listener, **self.SMTP_kwargs)


def process_alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def tls_context(pki, name):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(os.path.join(pki, name + ".crt"), os.path.join(pki, name + ".key"))
    return context


def make_authenticator(journal, listener):
    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login == USER and auth_data.password == PASSWORD
        journal.event("auth", listener, "ok" if ok else "fail")
        # handled=False lets the server answer 535 itself on failure.
        return AuthResult(success=ok, handled=False)
    return authenticator


def black_hole(listener_socket, journal, held):
    while True:
        try:
            connection, _ = listener_socket.accept()
        except OSError:
            return
        journal.event("connect", "black_hole")
        held.append(connection)  # never answered, closed when the process ends


def main():
    pki, state_dir = sys.argv[1], sys.argv[2]
    os.makedirs(state_dir, exist_ok=True)
    journal = Journal(state_dir)
    ports = {}
    controllers = []

    def listener(name, **kwargs):
        port = free_port()
        auth = kwargs.pop("with_auth", True)
        if auth:
            kwargs.setdefault("auth_required", True)
            kwargs.update(authenticator=make_authenticator(journal, name))
        controller = LoggingController(Handler(journal, name), journal, name, hostname="127.0.0.1", port=port,
                                       server_hostname="smtp.velmora.test", **kwargs)
        controller.start()
        controllers.append(controller)
        ports[name] = port

    listener("starttls", tls_context=tls_context(pki, "server"), require_starttls=True)
    listener("implicit", ssl_context=tls_context(pki, "server"), auth_require_tls=False)
    listener("wrong_name", ssl_context=tls_context(pki, "other"), auth_require_tls=False)
    bench = os.environ.get("VELMORA_PEER_BENCH") == "1"
    listener("plain", auth_require_tls=False, **({"auth_required": False} if bench else {}))
    listener("no_auth", with_auth=False)
    listener("grumpy", auth_require_tls=False)

    hole = socket.socket()
    hole.bind(("127.0.0.1", 0))
    hole.listen(64)
    ports["black_hole"] = hole.getsockname()[1]
    held = []
    threading.Thread(target=black_hole, args=(hole, journal, held), daemon=True).start()

    lines = ["SMTP_%s_PORT=%d" % (name.upper(), port) for name, port in ports.items()]
    lines += ["SMTP_STATE_DIR=%s" % os.path.abspath(state_dir), "SMTP_CA_FILE=%s" % os.path.join(os.path.abspath(pki), "ca.crt")]
    with open(os.path.join(state_dir, "ports.env.tmp"), "w") as f:
        f.write("\n".join(lines) + "\n")
    os.rename(os.path.join(state_dir, "ports.env.tmp"), os.path.join(state_dir, "ports.env"))
    print("\n".join(lines), flush=True)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    owner = int(os.environ.get("VELMORA_PEER_OWNER_PID", "0") or "0")
    while not stop.wait(1):
        if owner and not process_alive(owner):
            break
    for controller in controllers:
        try:
            controller.stop()
        except Exception:
            pass
    hole.close()


if __name__ == "__main__":
    main()
