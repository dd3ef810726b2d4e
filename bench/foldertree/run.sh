#!/usr/bin/env bash
# Benchmark: CPU time of one click on a box of the folder tree in the real
# QTreeView (offscreen), with 5,000 to 40,000 mailboxes. Not run by ctest.
#
# Usage: bench/foldertree/run.sh [N ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build-bench-app}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEMARK_TESTS=ON >/dev/null
cmake --build "$build" -j "${JOBS:-3}" --target foldertree_click_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bench/foldertree/foldertree_click_bench" "$@"
