#!/usr/bin/env python3
"""Generates an Apple Mail library in the current layout ("V10") for the
export benchmark: N .emlx messages spread over a few mailboxes, most of them
small text messages, some multipart with a base64 attachment, a few partial
ones whose attachment lies in Attachments/<id>/<part>/ beside Messages.

With --attachments it makes the library with attachments instead: every
message is multipart with one or two base64 attachments of varied sizes
(mostly tens of kilobytes, a few of a megabyte; about 88 KB a message on
average, so 6,700 messages make about 590 MB), every 40th of them partial.

Usage: generate_library.py [--attachments] ROOT [COUNT]
"""
import argparse
import base64
import os
import random

PLIST = (
    '<?xml version="1.0" encoding="UTF-8"?>\n'
    '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
    '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
    '<plist version="1.0">\n<dict>\n'
    '\t<key>date-received</key>\n\t<integer>{received}</integer>\n'
    '\t<key>flags</key>\n\t<integer>{flags}</integer>\n'
    '\t<key>remote-id</key>\n\t<string>{rid}</string>\n'
    '</dict>\n</plist>\n'
)

WORDS = ("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima "
         "mike november oscar papa quebec romeo sierra tango uniform victor whiskey").split()


def uuid_name(n):
    return "%08X-0000-4000-8000-%012X" % (n, n * 7919)


def text_body(rng, lines):
    out = []
    for _ in range(lines):
        out.append(" ".join(rng.choice(WORDS) for _ in range(rng.randint(6, 12))))
    # A body line that an mbox writer must quote.
    out.append("From the desk of the benchmark")
    return "\r\n".join(out)


def headers(i, subject, extra):
    day = 1 + i % 28
    return (
        f"From: Sender {i % 97} <sender{i % 97}@example.com>\r\n"
        f"To: Bob Example <bob@example.com>\r\n"
        f"Subject: {subject}\r\n"
        f"Date: Tue, {day:02d} Mar 2016 14:{i % 60:02d}:00 +0100\r\n"
        f"Message-ID: <bench-{i}@example.com>\r\n"
        f"MIME-Version: 1.0\r\n" + extra
    )


def make_message(rng, i):
    kind = i % 20
    subject = f"Benchmark message {i}"
    if kind < 16:  # plain text
        body = text_body(rng, rng.randint(5, 60))
        return headers(i, subject, "Content-Type: text/plain; charset=us-ascii\r\n"
                                   "Content-Transfer-Encoding: 7bit\r\n\r\n") + body + "\r\n", None
    attachment = bytes(rng.getrandbits(8) for _ in range(rng.randint(2000, 40000)))
    b64 = base64.encodebytes(attachment).decode().replace("\n", "\r\n")
    partial = kind == 19
    part2 = ('--bnd\r\nContent-Type: application/octet-stream; name="data.bin"\r\n'
             'Content-Disposition: attachment; filename="data.bin"\r\n'
             'Content-Transfer-Encoding: base64\r\n')
    if partial:
        part2 += f"X-Apple-Content-Length: {len(b64)}\r\n\r\n\r\n"
    else:
        part2 += "\r\n" + b64
    msg = headers(i, subject, 'Content-Type: multipart/mixed; boundary="bnd"\r\n\r\n') + (
        "--bnd\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + text_body(rng, 8) + "\r\n" +
        part2 + "--bnd--\r\n")
    return msg, (attachment if partial else None)


ATTACHMENT_TYPES = (("application/pdf", "report{}.pdf"), ("image/jpeg", "photo{}.jpg"),
                    ("application/zip", "files{}.zip"), ("application/octet-stream", "data{}.bin"))


def attachment_size(rng):
    """Raw bytes of one attachment: most of tens of kilobytes, a few large."""
    r = rng.random()
    if r < 0.60:
        return rng.randint(1000, 25000)
    if r < 0.90:
        return rng.randint(25000, 100000)
    if r < 0.985:
        return rng.randint(100000, 300000)
    return rng.randint(300000, 1100000)


def make_attachment_message(rng, i):
    """A multipart message with one or two base64 attachments; a partial one
    (every 40th, some with two attachments) leaves their bodies out and returns them by part number."""
    partial = i % 80 in (5, 47)
    parts = []
    kept = {}
    for n in range(2 if i % 5 == 0 else 1):
        mime, pattern = ATTACHMENT_TYPES[(i + n) % len(ATTACHMENT_TYPES)]
        name = pattern.format(n + 1)
        data = rng.randbytes(attachment_size(rng))
        b64 = base64.encodebytes(data).decode().replace("\n", "\r\n")
        part = (f'--bnd\r\nContent-Type: {mime}; name="{name}"\r\n'
                f'Content-Disposition: attachment; filename="{name}"\r\n'
                'Content-Transfer-Encoding: base64\r\n')
        if partial:
            part += f"X-Apple-Content-Length: {len(b64)}\r\n\r\n\r\n"
            kept[str(n + 2)] = (name, data)
        else:
            part += "\r\n" + b64
        parts.append(part)
    msg = headers(i, f"Attachments {i}", 'Content-Type: multipart/mixed; boundary="bnd"\r\n\r\n') + (
        "--bnd\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + text_body(rng, rng.randint(3, 20)) +
        "\r\n" + "".join(parts) + "--bnd--\r\n")
    return msg, kept


def main():
    parser = argparse.ArgumentParser(description="Generates an Apple Mail library for the benchmarks.")
    parser.add_argument("--attachments", action="store_true", help="the library with attachments")
    parser.add_argument("root")
    parser.add_argument("count", nargs="?", type=int, default=20000)
    args = parser.parse_args()
    root, count = args.root, args.count
    rng = random.Random(20160305)
    lib = os.path.join(root, "V10")
    account = os.path.join(lib, uuid_name(1))
    boxes = ["INBOX", "Sent", "Archive", "Work"]
    dirs = []
    for n, box in enumerate(boxes):
        d = os.path.join(account, box + ".mbox", uuid_name(10 + n), "Data", str(n), "Messages")
        os.makedirs(d, exist_ok=True)
        dirs.append(d)
    os.makedirs(os.path.join(lib, "MailData"), exist_ok=True)
    total = 0
    for i in range(count):
        d = dirs[i % len(dirs)]
        if args.attachments:
            msg, kept = make_attachment_message(rng, i)
        else:
            msg, attachment = make_message(rng, i)
            kept = {"2": ("data.bin", attachment)} if attachment is not None else {}
        data = msg.encode("ascii")
        rid = 100000 + i
        name = f"{rid}.partial.emlx" if kept else f"{rid}.emlx"
        plist = PLIST.format(received=1457000000 + i, flags=8590195713 if i % 3 else 0, rid=rid)
        with open(os.path.join(d, name), "wb") as f:
            f.write(f"{len(data):<10}\n".encode() + data + plist.encode())
        for part, (file_name, content) in kept.items():
            att = os.path.join(os.path.dirname(d), "Attachments", str(rid), part)
            os.makedirs(att, exist_ok=True)
            with open(os.path.join(att, file_name), "wb") as f:
                f.write(content)
        total += len(data)
    print(f"{count} messages, {total} message bytes, in {lib}")


if __name__ == "__main__":
    main()
