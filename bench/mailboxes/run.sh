#!/usr/bin/env bash
# Benchmark: exports of folders of 5,000, 10,000 and 20,000 Apple Mail
# mailbox exports (one message each) into mbox files (format 5), each side
# by side with `cp -r` of the same folder, interleaved, median of REPS runs:
# wall time, peak memory, the ratio engine / cp -r and the time per mailbox
# at each count (it stays flat when the export grows linearly). Not run by
# ctest.
#
# Usage: bench/mailboxes/run.sh [--counts 5000,10000,20000] [--reps 3]
#            [--threads all] [--work /tmp/brindlemark-mailboxes-bench]
# A quick check: bench/mailboxes/run.sh --counts 500,1000 --reps 1
# The folders are generated once into the work directory (a directory of
# the benchmark's own) and reused; every run goes into its runs-<time>.log.
# BUILD_DIR (default build-bench) and JOBS (default 4) choose the Release build.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEMARK_APP=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-4}" --target export_bench >/dev/null
exec python3 bench/mailboxes/measure.py --engine "$build/bench/export/export_bench" "$@"
