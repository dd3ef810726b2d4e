#!/usr/bin/env python3
"""Times exports of generated Apple Mail libraries against the floor of the
same work done by the plainest tools, in the same run, interleaved.

For each library (small: COUNT small messages; attachments: messages with
base64 attachments), each target format and each thread count, it runs REPS
times, alternately, the engine export (export_bench with
BRINDLEMARK_EXPORT_THREADS set) and the floor:
  format 5 (mbox) and 2 (Entourage package): `cat` of every file the export
      reads (the .emlx files and the Attachments/ files of partial messages)
      into one file;
  format 6 (mirrored .eml): `cp -r` of the library.
Wall time is taken around the run; CPU time (user + sys, the process and
everything it waited for) comes from wait4's resource usage; peak resident
memory from GNU time (/usr/bin/time, Debian package "time"), which starts the
run from a small process: a child spawned straight from Python would count
Python's own resident size as its peak. The cache is warm
(every file read once before the runs of a library); outputs are deleted and
the disk synced between runs, untimed. It prints a table of medians and writes
every run to runs-<time>.log in the work directory.

Libraries are generated once and kept in the work directory, by kind and
count, so that later runs reuse them.

run.sh builds export_bench and calls this with --engine; see --help.
"""
import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from measuring import all_threads, engine_field, fresh, generated_once, positive, require_gnu_time, timed, tree_size  # noqa: E402

GENERATOR = os.path.join(HERE, "..", "applemail", "generate_library.py")
FORMAT_NAMES = {5: "mbox", 6: "eml", 2: "entourage"}
LIBRARIES = ("small", "attachments")


def parse_list(text, convert, name):
    try:
        values = [convert(v) for v in text.split(",") if v]
    except ValueError:
        raise argparse.ArgumentTypeError(f"bad {name} list: {text}")
    if not values:
        raise argparse.ArgumentTypeError(f"empty {name} list")
    return values


def choices(allowed, convert, name):
    """An option type: a comma list of values out of allowed."""
    def parse(text):
        values = parse_list(text, convert, name)
        for v in values:
            if v not in allowed:
                raise argparse.ArgumentTypeError(f"unknown {name} {v} ({', '.join(map(str, allowed))})")
        return values
    return parse


def parse_threads(text):
    def one(v):
        if v == "all":
            return v
        n = int(v)
        if n < 1:
            raise ValueError(v)
        return n
    return parse_list(text, one, "thread")


def options():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--engine", required=True, help="the export_bench program")
    p.add_argument("--work", default="/tmp/brindlemark-export-bench",
                   help="work directory: libraries, outputs, logs (default %(default)s)")
    p.add_argument("--libraries", type=choices(LIBRARIES, str, "library"), default=list(LIBRARIES),
                   help="comma list of small, attachments (default both)")
    p.add_argument("--formats", type=choices(tuple(FORMAT_NAMES), int, "format"), default=[5, 6, 2],
                   help="comma list of 5, 6, 2 (default all)")
    p.add_argument("--threads", type=parse_threads, default=[1, 2, 4, "all"],
                   help="comma list of thread counts and 'all' (default 1,2,4,all)")
    p.add_argument("--reps", type=positive, default=5, help="runs of each side per row (default 5)")
    p.add_argument("--count", type=positive, default=50000,
                   help="messages of the small library (default 50000)")
    p.add_argument("--attachment-count", type=positive, default=6700,
                   help="messages of the library with attachments (default 6700, about 590 MB)")
    return p.parse_args()


def library_for(work, kind, count):
    """The library directory, generated once."""
    return generated_once(
        os.path.join(work, f"library-{kind}-{count}"),
        lambda scratch: [sys.executable, GENERATOR] + (["--attachments"] if kind == "attachments" else [])
        + [scratch, str(count)],
        f"the {kind} library of {count} messages")


def floor_command(fmt, library, out):
    if fmt == 6:
        return f"cp -r {shlex.quote(library)} {shlex.quote(os.path.join(out, 'copy'))}"
    return (f"find {shlex.quote(library)} -type f \\( -name '*.emlx' -o -path '*/Attachments/*' \\) -print0"
            f" | xargs -0 cat > {shlex.quote(os.path.join(out, 'all'))}")


def median(runs, field):
    return statistics.median(getattr(r, field) for r in runs)


def main():
    o = options()
    engine = os.path.abspath(o.engine)
    os.makedirs(o.work, exist_ok=True)
    cores = all_threads()
    stamp = time.strftime("%Y%m%d-%H%M%S")
    log_path = os.path.join(o.work, f"runs-{stamp}.log")
    out = os.path.join(o.work, "out")
    stdout_path = os.path.join(o.work, "stdout.txt")
    peak_path = os.path.join(o.work, "peak.txt")
    require_gnu_time()
    counts = {"small": o.count, "attachments": o.attachment_count}
    rows = []
    with open(log_path, "w", encoding="utf-8") as log:
        def note(line):
            log.write(line + "\n")
            log.flush()

        note(f"# {time.strftime('%Y-%m-%d %H:%M:%S %Z')} cores={cores} reps={o.reps} engine={engine}")
        note("# library\tformat\tthreads\trep\tside\twall_s\tcpu_s\tuser_s\tsys_s\tpeak_mib\texit\toutput")
        for kind in o.libraries:
            library = library_for(o.work, kind, counts[kind])
            files, size = tree_size(library)
            print(f"library {kind}: {counts[kind]} messages, {files} files, {size / 2**20:.0f} MiB ({library})",
                  file=sys.stderr, flush=True)
            note(f"# library {kind}: {counts[kind]} messages, {files} files, {size} bytes, {library}")
            fresh(out)  # warm the page cache: every file the export reads, once, untimed
            subprocess.run(["sh", "-c", floor_command(5, library, out)], check=True)
            for fmt in o.formats:
                for threads in o.threads:
                    n = cores if threads == "all" else threads
                    label = f"all ({cores})" if threads == "all" else str(threads)
                    env = dict(os.environ, BRINDLEMARK_EXPORT_THREADS=str(n), TZ="UTC")
                    floor = ["sh", "-c", floor_command(fmt, library, out)]
                    engine_runs, floor_runs = [], []
                    for rep in range(1, o.reps + 1):
                        for side, argv, runs in (("engine", [engine, str(fmt), library, out], engine_runs),
                                                 ("floor", floor, floor_runs)):
                            fresh(out)
                            r = timed(argv, env if side == "engine" else os.environ, stdout_path, peak_path)
                            note(f"{kind}\t{fmt}\t{n}\t{rep}\t{side}\t{r.wall:.3f}\t{r.cpu:.3f}\t{r.user:.3f}\t"
                                 f"{r.system:.3f}\t{r.peak_mib:.1f}\t{r.status}\t{r.text}")
                            if r.status != 0 or (side == "engine" and
                                                 engine_field(r.text, "processed") != str(counts[kind])):
                                sys.exit(f"the {side} run failed ({kind}, format {fmt}, {n} threads, exit "
                                         f"{r.status}): {r.text}\nsee {log_path}")
                            runs.append(r)
                        print(f"{kind} format {fmt} threads {label} rep {rep}/{o.reps}: engine "
                              f"{engine_runs[-1].wall:.2f} s, floor {floor_runs[-1].wall:.2f} s",
                              file=sys.stderr, flush=True)
                    rows.append((kind, fmt, label, engine_runs, floor_runs))
        fresh(out)
        shutil.rmtree(out, ignore_errors=True)

        table = [f"medians of {o.reps} interleaved runs each, warm cache, {cores} cores; "
                 "floor: cat into one file (formats 5, 2), cp -r (format 6)", "",
                 f"{'library':<12} {'format':<13} {'threads':>7} | {'engine s':>8} {'cpu s':>7} {'peak MiB':>8} "
                 f"{'export s':>8} | {'floor s':>7} {'cpu s':>7} {'peak MiB':>8} | {'x floor':>7}"]
        table.append("-" * len(table[-1]))
        for kind, fmt, label, e, f in rows:
            exports = [float(engine_field(r.text, "export_s") or 0) for r in e]
            ratio = median(e, "wall") / median(f, "wall") if median(f, "wall") > 0 else float("inf")
            table.append(f"{kind:<12} {f'{fmt} {FORMAT_NAMES[fmt]}':<13} {label:>7} | {median(e, 'wall'):8.2f} "
                         f"{median(e, 'cpu'):7.2f} {median(e, 'peak_mib'):8.1f} {statistics.median(exports):8.2f} | "
                         f"{median(f, 'wall'):7.2f} {median(f, 'cpu'):7.2f} {median(f, 'peak_mib'):8.1f} | "
                         f"{ratio:6.2f}x")
        table.append("")
        table.append("engine s: the whole export_bench process (loading the library and the export); export s: "
                     "runExport alone; x floor: engine s / floor s")
        for line in table:
            note("# " + line)
        note(f"# finished {time.strftime('%Y-%m-%d %H:%M:%S %Z')}")
    print("\n".join(table))
    print(f"\nevery run: {log_path}")


if __name__ == "__main__":
    main()
