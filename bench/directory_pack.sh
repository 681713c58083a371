#!/usr/bin/env bash
# Builds, finalises and writes a directory pack of 1,000,000 generated entries (a tree 8 levels
# deep, names of 8 to 40 bytes, file, dir and link variants) and checks it against its targets:
# under 3 s and under 600 MiB of peak memory. $1: a Release build directory.
set -euo pipefail
build=$(realpath "${1:?usage: directory_pack.sh BUILD_DIR}")

work=$(mktemp -d /var/tmp/directory-pack-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target directory_pack_bench >/dev/null
driver="$build/bench/directory_pack_bench"

entries=${KIV_BENCH_ENTRIES:-1000000}
/usr/bin/time -v "$driver" "$work/pack.vmrd" "$entries" 2>"$work/time.log"
seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time.log")
kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.log")
mib=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
cpu=$(awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.2f", s }' "$work/time.log")
echo "directory pack of $entries entries: $seconds s (target < 3 s), peak memory $mib MiB (target < 600 MiB), $cpu s of CPU"
awk -v s="$seconds" -v m="$mib" 'BEGIN { exit !(s < 3 && m < 600) }' || { echo "over target"; exit 1; }
