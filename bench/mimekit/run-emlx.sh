#!/usr/bin/env bash
# Builds the .emlx reading benchmark in a release build and runs it on two
# generated libraries: the export benchmark's library (COUNT messages: plain
# text, multipart with attachments, partial), and the same library with every
# From field written without angle brackets, which the address repair
# rewrites.
#
#   bench/mimekit/run-emlx.sh [COUNT] [WORKDIR]   (default 5000, /tmp)
#
# The work files go into WORKDIR/brindlemark-emlx-read-bench, a directory of
# the benchmark's own that it may delete and remake.
set -euo pipefail
cd "$(dirname "$0")/../.."
count=${1:-5000}
work=${2:-/tmp}/brindlemark-emlx-read-bench
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEMARK_APP=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-3}" --target emlx_read_bench >/dev/null

if [ ! -f "$work/generated-$count" ]; then
    rm -rf "$work"
    mkdir -p "$work/library"
    python3 bench/applemail/generate_library.py "$work/library" "$count"
    cp -r "$work/library" "$work/repaired"
    # Same length, so the byte-count lines stay right: "<" and ">" become blanks.
    find "$work/repaired" -name '*.emlx' -exec sed -i 's/^\(From: Sender [0-9]*\) <\(.*\)>\r$/\1  \2 \r/' {} +
    touch "$work/generated-$count"
fi
for lib in library repaired; do
    echo "== $lib"
    TZ=UTC "$build/bench/mimekit/emlx_read_bench" "$work/$lib" "${ROUNDS:-7}"
done
