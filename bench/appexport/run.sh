#!/usr/bin/env bash
# Benchmark: 20,000 generated .emlx messages exported through the application's
# window (offscreen) and through the export function alone, alternating, a
# few rounds each; prints the medians and their ratio. Not run by ctest.
#
# Usage: bench/appexport/run.sh [COUNT] [WORKDIR] [mbox|eml] [ROUNDS]
# The work files go into WORKDIR/brindlemark-appexport-bench (WORKDIR default
# /tmp), a directory of the benchmark's own that it may delete and remake.
set -euo pipefail
cd "$(dirname "$0")/../.."
count=${1:-20000}
work=${2:-/tmp}/brindlemark-appexport-bench
format=${3:-mbox}
rounds=${4:-3}
build=${BUILD_DIR:-build-bench-app}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEMARK_TESTS=ON >/dev/null
cmake --build "$build" -j "${JOBS:-3}" --target appexport_bench >/dev/null

lib="$work/library"
if [ ! -f "$work/generated-$count" ]; then
    rm -rf "$work"
    mkdir -p "$lib"
    python3 bench/applemail/generate_library.py "$lib" "$count"
    touch "$work/generated-$count"
fi
rm -rf "$work/out"
QT_QPA_PLATFORM=offscreen "$build/bench/appexport/appexport_bench" "$lib" "$work/out" "$format" "$rounds"
