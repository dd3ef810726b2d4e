#!/usr/bin/env bash
# Exports a generated 1 GB Apple Mail mailbox export into .eml files through
# the engine and compares the time with plain cat over the same file.
# Memory must stay bounded by the largest message (6 MB), not by the file.
#
#   bench/mbox/run.sh [megabytes]     (default 1024; work files in $BENCH_DIR or /tmp)
set -euo pipefail
cd "$(dirname "$0")/../.."
size=${1:-1024}
work=${BENCH_DIR:-/tmp}/brindlemark-mbox-bench
build=build-bench

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEMARK_APP=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-3}" --target mbox_export_bench >/dev/null
bench="$build/bench/mbox/mbox_export_bench"

rm -rf "$work"
mkdir -p "$work"
"$bench" generate "$size" "$work/Exports"
mbox="$work/Exports/Big.mbox/mbox"

cat "$mbox" > /dev/null   # warm the page cache for both runs
start=$(date +%s.%N)
cat "$mbox" > /dev/null
end=$(date +%s.%N)
cat_read=$(awk "BEGIN {print $end - $start}")
start=$(date +%s.%N)
cat "$mbox" > "$work/copy"
end=$(date +%s.%N)
cat_copy=$(awk "BEGIN {print $end - $start}")
rm -f "$work/copy"

echo "== engine: mbox -> .eml =="
result=$(TZ=UTC "$bench" export "$work/Exports" "$work/out")
echo "$result"
engine=$(echo "$result" | awk '/^time/ {print $2}')
mb=$(echo "$result" | awk '/^mbox size/ {print $3}')
echo "== cat =="
awk -v mb="$mb" -v r="$cat_read" -v c="$cat_copy" -v e="$engine" 'BEGIN {
  printf "cat > /dev/null     %.2f s (%.0f MB/s)\n", r, mb / r
  printf "cat > copy          %.2f s (%.0f MB/s)\n", c, mb / c
  printf "engine / cat copy   %.1f x\n", e / c
}'
rm -rf "$work"
