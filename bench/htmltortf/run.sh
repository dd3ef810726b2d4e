#!/usr/bin/env bash
# Builds the HTML-to-RTF benchmark in a release build and runs it.
#
#   bench/htmltortf/run.sh [characters]   (default 1000000)
#
# Goal: each body of a million characters of unclosed unlisted elements is
# encapsulated in under 0.5 s (the time grows with the length of the text, not
# with its square).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEMARK_APP=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-3}" --target htmltortf_bench >/dev/null
"$build/bench/htmltortf/htmltortf_bench" "${1:-1000000}"
