#!/usr/bin/env bash
# Benchmark: exports of a 50,000-message library and of a library with
# attachments (6,700 messages, about 590 MB) into formats 5 (mbox), 6
# (mirrored .eml) and 2 (Entourage package) at 1, 2, 4 and all threads, each
# side by side with the floor of the same work (cat of the same files into
# one file; cp -r of the library for format 6), interleaved, median of REPS
# runs: wall, CPU, peak memory and the ratio engine / floor. Not run by ctest.
#
# Usage: bench/export/run.sh [--libraries small,attachments] [--formats 5,6,2]
#            [--threads 1,2,4,all] [--reps 5] [--count 50000]
#            [--attachment-count 6700] [--work /tmp/brindlemark-export-bench]
# A quick check: bench/export/run.sh --count 2000 --attachment-count 300 --reps 1
# The libraries are generated once into the work directory (a directory of
# the benchmark's own) and reused; every run goes into its runs-<time>.log.
# BUILD_DIR (default build-bench) and JOBS (default 4) choose the Release build.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEMARK_APP=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-4}" --target export_bench >/dev/null
exec python3 bench/export/measure.py --engine "$build/bench/export/export_bench" "$@"
