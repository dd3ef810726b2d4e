"""What the benchmarks' measure.py scripts share: running a program under GNU
time (wall time, CPU time, peak resident memory), emptying the output folder
between runs, generating an input tree once, and reading the key=value line
that export_bench prints.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

GNU_TIME = "/usr/bin/time"


def positive(text):
    n = int(text)
    if n < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1: {text}")
    return n


def all_threads():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def require_gnu_time():
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit(f"{GNU_TIME} is missing: GNU time measures the peak memory (scripts/install-deps installs it)")


def generated_once(path, argv, what):
    """The directory `path`, made by running argv with the directory as its
    last argument, once: it is made under a scratch name and renamed when
    complete, so that an interrupted generation is never reused."""
    if os.path.isdir(path):
        return path
    scratch = path + ".partial"
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    print(f"generating {what} ...", file=sys.stderr, flush=True)
    subprocess.run(argv(scratch), check=True, stdout=sys.stderr)
    os.rename(scratch, path)
    return path


def tree_size(path):
    """The number of files below path and their bytes."""
    files = bytes_ = 0
    for dirpath, _, names in os.walk(path):
        for n in names:
            files += 1
            bytes_ += os.path.getsize(os.path.join(dirpath, n))
    return files, bytes_


class Run:
    def __init__(self, wall, user, system, peak_kib, status, text):
        self.wall = wall
        self.cpu = user + system
        self.user = user
        self.system = system
        self.peak_mib = peak_kib / 1024.0
        self.status = status
        self.text = text


def timed(argv, env, stdout_path, peak_path):
    """Runs argv under GNU time with stdout into stdout_path: wall time,
    wait4's CPU times (the process and every descendant it waited for) and
    the peak resident size GNU time reports (the largest of the process and
    its descendants). GNU time starts the run from a small process: a child
    spawned straight from Python would count Python's own resident size as
    its peak."""
    actions = [(os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
    command = [GNU_TIME, "-f", "%M", "-o", peak_path] + argv
    start = time.monotonic()
    pid = os.posix_spawn(GNU_TIME, command, env, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
    with open(stdout_path, encoding="utf-8", errors="replace") as f:
        text = f.read().strip()
    with open(peak_path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split()  # "Command exited with non-zero status N" comes before the figure
    peak_kib = int(lines[-1]) if lines and lines[-1].isdigit() else 0
    return Run(wall, usage.ru_utime, usage.ru_stime, peak_kib, os.waitstatus_to_exitcode(status), text)


def fresh(out):
    """An empty output folder, the disk synced (untimed)."""
    shutil.rmtree(out, ignore_errors=True)
    os.sync()
    os.makedirs(out)


def engine_field(text, key):
    """The value of key=value in export_bench's output line, or ""."""
    for item in text.split():
        if item.startswith(key + "="):
            return item[len(key) + 1:]
    return ""
