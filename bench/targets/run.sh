#!/usr/bin/env bash
# Exports a generated Apple Mail library of 20,000 messages into each target
# format (2 Entourage archive, 12 and 6 .eml trees, 5 mbox, 1 mailbox exports)
# and compares each time with cat copying the same message files.
#
#   bench/targets/run.sh [messages]     (default 20000; work files in $BENCH_DIR or /tmp)
set -euo pipefail
cd "$(dirname "$0")/../.."
count=${1:-20000}
work=${BENCH_DIR:-/tmp}/brindlemark-targets-bench
build=build-bench

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEMARK_APP=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-3}" --target targets_export_bench >/dev/null
bench="$build/bench/targets/targets_export_bench"

rm -rf "$work"
mkdir -p "$work"
"$bench" generate "$count" "$work/Library"
mb=$(du -sm "$work/Library" | awk '{print $1}')

# cat over every message file: once to warm the page cache, then timed.
find "$work/Library" -name '*.emlx' -print0 | xargs -0 cat > /dev/null
start=$(date +%s.%N)
find "$work/Library" -name '*.emlx' -print0 | xargs -0 cat > "$work/copy"
end=$(date +%s.%N)
cat_copy=$(awk "BEGIN {print $end - $start}")
rm -f "$work/copy"
printf "library             %d messages, %d MB\n" "$count" "$mb"
printf "cat > one file      %.2f s\n" "$cat_copy"

for format in 2 12 5 6 1; do
  result=$(TZ=UTC "$bench" export "$format" "$work/Library" "$work/out$format")
  t=$(echo "$result" | awk '/^time/ {print $2}')
  n=$(echo "$result" | awk '/^processed/ {print $2}')
  s=$(echo "$result" | awk '/^status/ {print $2}')
  awk -v f="$format" -v t="$t" -v c="$cat_copy" -v n="$n" -v s="$s" 'BEGIN {
    printf "format %-3s         %.2f s  %6.0f msg/s  %5.1f x cat  (processed %d, status %d)\n", f, t, n / t, t / c, n, s
  }'
  rm -rf "$work/out$format"
done
rm -rf "$work"
