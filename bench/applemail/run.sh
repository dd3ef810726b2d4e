#!/usr/bin/env bash
# Benchmark: 20,000 generated .emlx messages exported through the engine to an
# mbox tree and to an .eml tree; messages per second and peak memory, against
# `cat` over the same files and a plain Python script that copies the raw
# message bytes. Not run by ctest.
#
# Usage: bench/applemail/run.sh [COUNT] [WORKDIR]
# The work files go into WORKDIR/brindlemark-applemail-bench (WORKDIR default
# /tmp), a directory of the benchmark's own that it may delete and remake.
set -euo pipefail
cd "$(dirname "$0")/../.."
count=${1:-20000}
work=${2:-/tmp}/brindlemark-applemail-bench
build=${BUILD_DIR:-build-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEMARK_APP=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-3}" --target applemail_export_bench >/dev/null
bench="$build/bench/applemail/applemail_export_bench"

lib="$work/library"
if [ ! -f "$work/generated-$count" ]; then
    rm -rf "$work"
    mkdir -p "$lib"
    python3 bench/applemail/generate_library.py "$lib" "$count"
    touch "$work/generated-$count"
fi
files=$(find "$lib" -name '*.emlx' | wc -l)
bytes=$(find "$lib" -name '*.emlx' -printf '%s\n' | awk '{s+=$1} END {print s}')
echo "library: $files .emlx files, $bytes bytes"

seconds() { # command... ; prints elapsed seconds
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

# Warm the page cache so every contestant reads from memory.
find "$lib" -name '*.emlx' -print0 | xargs -0 cat >/dev/null

rm -rf "$work/out-cat"; mkdir -p "$work/out-cat"
cat_s=$(seconds sh -c "find '$lib' -name '*.emlx' -print0 | xargs -0 cat > '$work/out-cat/all'")
echo "cat: ${cat_s}s"

declare -A engine_s py_s
for fmt in mbox eml; do
    rm -rf "$work/out-py-$fmt"
    line=$(python3 bench/applemail/python_copy.py "$lib" "$fmt" "$work/out-py-$fmt")
    echo "$line"
    py_s[$fmt]=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line")

    rm -rf "$work/out-$fmt"; mkdir -p "$work/out-$fmt"
    line=$("$bench" "$lib" "$fmt" "$work/out-$fmt")
    echo "engine: $line"
    engine_s[$fmt]=$(sed -n 's/.*export_s=\([0-9.]*\).*/\1/p' <<<"$line")
done

div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }'; }

echo
printf '%-6s %10s %12s %12s %14s\n' format engine_s "x cat" "x python" "python x cat"
for fmt in mbox eml; do
    printf '%-6s %10.3f %12.2f %12.2f %14.2f\n' "$fmt" "${engine_s[$fmt]}" \
        "$(div "${engine_s[$fmt]}" "$cat_s")" "$(div "${engine_s[$fmt]}" "${py_s[$fmt]}")" \
        "$(div "${py_s[$fmt]}" "$cat_s")"
done
