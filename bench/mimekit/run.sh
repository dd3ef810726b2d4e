#!/usr/bin/env bash
# Builds the MIME kit benchmark in a release build and runs it.
#
#   bench/mimekit/run.sh [attachment megabytes]   (default 30)
#
# Goal: a 40 MB message with a 30 MB attachment loads and renders in well
# under a second, and the process never holds more than a few copies of it.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEMARK_APP=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-3}" --target mimekit_bench >/dev/null
TZ=UTC "$build/bench/mimekit/mimekit_bench" "${1:-30}"
