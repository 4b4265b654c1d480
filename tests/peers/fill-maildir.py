#!/usr/bin/python3
"""Fills a Maildir for the loopback IMAP peer.

  fill-maildir.py MAILDIR --messages DIR [--flags NAME=FLAGS ...]
      copies every *.eml of DIR, in file-name order, as one message each (unread unless --flags
      gives the file's Maildir flags, for example 19-auto-submitted-no.eml=FS)
  fill-maildir.py MAILDIR --generate N
      writes N generated messages of about 8 KB each: replies, an out-of-office now and then and
      a delivery-status bounce every tenth message

Messages get increasing timestamps in their names, so the server numbers them in that order.
"""
import argparse
import os
import sys

BASE_TIME = 1700000000


def maildir(root):
    for sub in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)


def store(root, index, data, flags=""):
    name = "%d.M%dP%d.velmora:2,%s" % (BASE_TIME + index, index, index, flags)
    with open(os.path.join(root, "cur", name), "wb") as f:
        f.write(data)


LINE = ("We would be glad to continue the conversation about the proposal you sent last week; "
        "the team read it carefully and has a few questions about timing and scope.\n")


def generated(i):
    date = "Wed, 15 Nov 2023 %02d:%02d:00 +0000" % (i // 60 % 24, i % 60)
    if i % 10 == 0:
        return ("From: MAILER-DAEMON@mx.example.net (Mail Delivery System)\n"
                "To: bulk@example.test\nSubject: Undelivered Mail Returned to Sender\n"
                "Date: %s\nMessage-ID: <bulk-bounce-%d@mx.example.net>\nMIME-Version: 1.0\n"
                "Content-Type: multipart/report; report-type=delivery-status; boundary=\"b%d\"\n\n"
                "--b%d\nContent-Type: text/plain\n\nYour message could not be delivered.\n%s\n"
                "--b%d\nContent-Type: message/delivery-status\n\nReporting-MTA: dns; mx.example.net\n\n"
                "Final-Recipient: rfc822; lost%d@example.org\nAction: failed\nStatus: 5.1.1\n\n"
                "--b%d--\n" % (date, i, i, i, LINE * 40, i, i, i)).encode()
    if i % 7 == 0:
        extra = "Auto-Submitted: auto-replied\n"
        subject = "Automatic reply: Proposal %d" % i
    else:
        extra = ""
        subject = "Re: Proposal %d" % i
    body = "Hello,\n\n" + LINE * 30 + "\nOn Tue, you wrote:\n" + "".join("> " + LINE for _ in range(20))
    return ("From: Person %d <person%d@example.org>\nTo: bulk@example.test\nSubject: %s\nDate: %s\n"
            "Message-ID: <bulk-%d@example.org>\nIn-Reply-To: <out-%d@example.test>\n%s"
            "Content-Type: text/plain; charset=utf-8\n\n%s" % (i, i, subject, date, i, i, extra, body)).encode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("maildir")
    parser.add_argument("--messages")
    parser.add_argument("--flags", action="append", default=[])
    parser.add_argument("--generate", type=int, default=0)
    args = parser.parse_args()
    maildir(args.maildir)
    flags = dict(item.split("=", 1) for item in args.flags)
    if args.messages:
        names = sorted(n for n in os.listdir(args.messages) if n.endswith(".eml"))
        for index, name in enumerate(names, start=1):
            with open(os.path.join(args.messages, name), "rb") as f:
                store(args.maildir, index, f.read(), flags.get(name, ""))
    for index in range(1, args.generate + 1):
        store(args.maildir, index, generated(index))
    return 0


if __name__ == "__main__":
    sys.exit(main())
