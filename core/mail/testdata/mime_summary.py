#!/usr/bin/python3
"""Prints a JSON summary of one MIME message file, read by Python's own e-mail parser:
headers (raw and decoded), every part in tree order with its type, charset, transfer encoding,
file name and decoded content, the parser's defects and the line shape of the raw bytes."""
import email
import email.policy
import hashlib
import json
import sys

raw = open(sys.argv[1], "rb").read()
message = email.message_from_bytes(raw, policy=email.policy.default)

lines = raw.split(b"\n")
summary = {
    "headerNames": [name for name, _ in message.raw_items()],
    "rawHeaders": {name.lower(): str(value) for name, value in message.raw_items()},
    "decoded": {name: str(message[name]) if message[name] is not None else None
                for name in ("from", "to", "reply-to", "subject", "date", "mime-version")},
    "addresses": {name: [[a.display_name, a.addr_spec] for a in message[name].addresses]
                  if message[name] is not None else None
                  for name in ("from", "to", "reply-to")},
    "messageId": str(message["message-id"]) if message["message-id"] is not None else None,
    "defects": [],
    "maxLineLength": max(len(line.rstrip(b"\r")) for line in lines),
    "bareLineFeeds": sum(1 for line in lines[:-1] if not line.endswith(b"\r")),
    "bareCarriageReturns": sum(line.rstrip(b"\r").count(b"\r") for line in lines),
    "nulBytes": raw.count(b"\0"),
    "maxHeaderLineLength": max(len(line.rstrip(b"\r")) for line in raw.split(b"\r\n\r\n", 1)[0].split(b"\n")),
    "maxBodyLineLength": max(len(line.rstrip(b"\r")) for line in (raw.split(b"\r\n\r\n", 1) + [b""])[1].split(b"\n")),
    "eightBit": any(b > 127 for b in raw),
    "parts": [],
}

for depth_part in message.walk():
    part = depth_part
    summary["defects"] += [type(d).__name__ for d in part.defects]
    # Header values carry the defects of their own parse.
    for _, value in part.items():
        summary["defects"] += [type(d).__name__ + ": " + str(d) for d in getattr(value, "defects", ())]
    entry = {
        "contentType": part.get_content_type(),
        "rawContentType": part.get("content-type"),
        "charset": part.get_content_charset(),
        "transferEncoding": part.get("content-transfer-encoding"),
        "disposition": part.get_content_disposition(),
        "filename": part.get_filename(),
        "boundary": part.get_boundary(),
    }
    if not part.is_multipart():
        data = part.get_payload(decode=True) or b""
        entry["size"] = len(data)
        entry["sha256"] = hashlib.sha256(data).hexdigest()
        if part.get_content_maintype() == "text":
            entry["text"] = data.decode(part.get_content_charset() or "ascii")
    summary["parts"].append(entry)

json.dump(summary, sys.stdout)
