#!/usr/bin/env python3
"""The plain Python baseline of the benchmark: copies the raw message bytes of
every .emlx file below LIBRARY (byte-count line read, message bytes taken, the
property list left) into one mbox-like file or one .eml file per message.
No MIME parsing, no repair, no quoting.

Usage: python_copy.py LIBRARY mbox|eml OUTPUT_DIR
"""
import os
import resource
import sys
import time


def main():
    library, mode, output = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(output, exist_ok=True)
    start = time.monotonic()
    count = 0
    mbox = open(os.path.join(output, "all.mbox"), "wb") if mode == "mbox" else None
    for dirpath, dirnames, filenames in os.walk(library):
        dirnames[:] = [d for d in dirnames if d != "Attachments"]
        for name in filenames:
            if not name.endswith(".emlx") or name.startswith("."):
                continue
            with open(os.path.join(dirpath, name), "rb") as f:
                n = int(f.readline().strip() or 0)
                message = f.read(n)
            count += 1
            if mbox:
                mbox.write(b"From - Thu Jan 01 00:00:00 1970\n" + message + b"\n")
            else:
                with open(os.path.join(output, f"{count}.eml"), "wb") as out:
                    out.write(message)
    if mbox:
        mbox.close()
    seconds = time.monotonic() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"python mode={mode} messages={count} seconds={seconds:.3f} msgs_per_s={count / seconds:.0f} "
          f"peak_rss_mib={peak:.1f}")


if __name__ == "__main__":
    main()
