#!/usr/bin/env python3
"""Times exports of folders of many mailbox exports (one message each)
against `cp -r` of the same tree, in the same run, interleaved.

For each mailbox count (default 5,000, 10,000 and 20,000) it generates once
a folder of that many mailbox exports (generate_exports.py, kept in the work
directory), and runs REPS times, alternately, the engine export into mbox
files (export_bench with format 5, BRINDLEMARK_EXPORT_THREADS set) and
`cp -r` of the folder. Wall time is taken around each run; peak resident
memory comes from GNU time (/usr/bin/time). The cache is warm (the tree is
copied once, untimed, before the runs of a count); outputs are deleted and
the disk synced between runs, untimed.

It prints, per count, the medians (engine wall time, export time alone,
peak memory, cp -r time), the ratio engine / cp -r and the time per mailbox,
and the growth of the time per mailbox from the smallest count (1.00 is
linear). Every run goes to runs-<time>.log in the work directory.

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

GENERATOR = os.path.join(HERE, "generate_exports.py")


def counts(text):
    try:
        values = [positive(v) for v in text.split(",") if v]
    except (ValueError, argparse.ArgumentTypeError):
        raise argparse.ArgumentTypeError(f"bad count list: {text}")
    if not values:
        raise argparse.ArgumentTypeError("empty count list")
    return sorted(values)


def options():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--engine", required=True, help="the export_bench program")
    p.add_argument("--work", default="/tmp/brindlemark-mailboxes-bench",
                   help="work directory: the generated folders, outputs, logs (default %(default)s)")
    p.add_argument("--counts", type=counts, default=[5000, 10000, 20000],
                   help="comma list of mailbox counts (default 5000,10000,20000)")
    p.add_argument("--threads", default="all",
                   help="BRINDLEMARK_EXPORT_THREADS of the engine runs: a number or 'all' (default all)")
    p.add_argument("--reps", type=positive, default=3, help="runs of each side per count (default 3)")
    return p.parse_args()


def exports_for(work, count):
    """The folder of mailbox exports, generated once."""
    return generated_once(os.path.join(work, f"exports-{count}"),
                          lambda scratch: [sys.executable, GENERATOR, scratch, str(count)],
                          f"{count} mailbox exports")


def main():
    o = options()
    engine = os.path.abspath(o.engine)
    require_gnu_time()
    os.makedirs(o.work, exist_ok=True)
    threads = all_threads() if o.threads == "all" else positive(o.threads)
    stamp = time.strftime("%Y%m%d-%H%M%S")
    log_path = os.path.join(o.work, f"runs-{stamp}.log")
    out = os.path.join(o.work, "out")
    stdout_path = os.path.join(o.work, "stdout.txt")
    peak_path = os.path.join(o.work, "peak.txt")
    env = dict(os.environ, BRINDLEMARK_EXPORT_THREADS=str(threads), TZ="UTC")
    rows = []
    with open(log_path, "w", encoding="utf-8") as log:
        def note(line):
            log.write(line + "\n")
            log.flush()

        note(f"# {time.strftime('%Y-%m-%d %H:%M:%S %Z')} threads={threads} reps={o.reps} engine={engine}")
        note("# mailboxes\trep\tside\twall_s\tpeak_mib\texit\toutput")
        for count in o.counts:
            exports = exports_for(o.work, count)
            files, size = tree_size(exports)
            note(f"# {count} mailboxes: {files} files, {size} bytes, {exports}")
            fresh(out)  # warm the page cache, untimed
            subprocess.run(["cp", "-r", exports, os.path.join(out, "copy")], check=True)
            floor = ["sh", "-c", f"cp -r {shlex.quote(exports)} {shlex.quote(os.path.join(out, 'copy'))}"]
            engine_runs, floor_runs = [], []
            for rep in range(1, o.reps + 1):
                for side, argv, runs in (("engine", [engine, "5", exports, out], engine_runs),
                                         ("cp -r", floor, floor_runs)):
                    fresh(out)
                    r = timed(argv, env if side == "engine" else os.environ, stdout_path, peak_path)
                    note(f"{count}\t{rep}\t{side}\t{r.wall:.3f}\t{r.peak_mib:.1f}\t{r.status}\t{r.text}")
                    if r.status != 0 or (side == "engine" and engine_field(r.text, "processed") != str(count)):
                        sys.exit(f"the {side} run failed ({count} mailboxes, exit {r.status}): {r.text}\n"
                                 f"see {log_path}")
                    runs.append(r)
                print(f"{count} mailboxes rep {rep}/{o.reps}: engine {engine_runs[-1].wall:.2f} s, "
                      f"cp -r {floor_runs[-1].wall:.2f} s", file=sys.stderr, flush=True)
            rows.append((count, engine_runs, floor_runs))
        fresh(out)
        shutil.rmtree(out, ignore_errors=True)

        base = None
        table = [f"medians of {o.reps} interleaved runs each, warm cache, {threads} threads; "
                 "engine: export_bench (load and export into mbox files), floor: cp -r of the folder", "",
                 f"{'mailboxes':>9} | {'engine s':>8} {'export s':>8} {'peak MiB':>8} | {'cp -r s':>7} | "
                 f"{'x cp -r':>7} | {'us/mailbox':>10} {'growth':>6}"]
        table.append("-" * len(table[-1]))
        for count, e, f in rows:
            wall = statistics.median(r.wall for r in e)
            export = statistics.median(float(engine_field(r.text, "export_s") or 0) for r in e)
            peak = statistics.median(r.peak_mib for r in e)
            floor = statistics.median(r.wall for r in f)
            per = wall / count * 1e6
            base = base or per
            ratio = wall / floor if floor > 0 else float("inf")
            table.append(f"{count:>9} | {wall:8.2f} {export:8.2f} {peak:8.1f} | {floor:7.2f} | {ratio:6.2f}x | "
                         f"{per:10.1f} {per / base:6.2f}")
        table.append("")
        table.append("engine s: the whole export_bench process; export s: runExport alone; "
                     "x cp -r: engine s / cp -r s; growth: us/mailbox against the smallest count (1.00: linear)")
        for line in table:
            note("# " + line)
        note(f"# finished {time.strftime('%Y-%m-%d %H:%M:%S %Z')}")
    print("\n".join(table))
    print(f"\nevery run: {log_path}")


if __name__ == "__main__":
    main()
