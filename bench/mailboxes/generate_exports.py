#!/usr/bin/env python3
"""Generates a folder of Apple Mail mailbox exports for the mailbox-count
benchmark: COUNT directories "Mailbox N.mbox", each holding the file "mbox"
with one small message (about 1 KB), as Apple Mail's "Export Mailbox..."
leaves them when a user archives by year, project or client.

Usage: generate_exports.py ROOT COUNT
"""
import argparse
import os

WORDS = ("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima "
         "mike november oscar papa quebec romeo sierra tango uniform victor whiskey").split()


def message(n):
    day = 1 + n % 28
    lines = [" ".join(WORDS[(n + i * 7 + j) % len(WORDS)] for j in range(10)) for i in range(12)]
    lines.append(">From the desk of mailbox %d" % n)
    return (
        "From sender%d@example.com Tue Mar %02d 14:%02d:00 2016\n" % (n % 97, day, n % 60)
        + "From: Sender %d <sender%d@example.com>\n" % (n % 97, n % 97)
        + "To: Bob Example <bob@example.com>\n"
        + "Subject: Mailbox %d, the one message\n" % n
        + "Date: Tue, %02d Mar 2016 14:%02d:00 +0100\n" % (day, n % 60)
        + "Message-ID: <mailbox-%d@example.com>\n" % n
        + "MIME-Version: 1.0\nContent-Type: text/plain; charset=us-ascii\n\n"
        + "\n".join(lines) + "\n\n"
    )


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("root")
    p.add_argument("count", type=int)
    o = p.parse_args()
    os.makedirs(o.root, exist_ok=True)
    for n in range(1, o.count + 1):
        box = os.path.join(o.root, "Mailbox %d.mbox" % n)
        os.makedirs(box, exist_ok=True)
        with open(os.path.join(box, "mbox"), "w", encoding="ascii", newline="\n") as f:
            f.write(message(n))


if __name__ == "__main__":
    main()
