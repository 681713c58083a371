#!/usr/bin/env bash
# Reading a kiv archive of the Linux source tarball: opening it and walking every entry with its
# properties (target < 0.5 s), then reading every file's content in the order of the original tar
# (target < 1.5 x `zstd -dc` of a zstd-5 tar of the same tree, timed in the same run).
# $1: a build directory with tar2kiv built.
set -euo pipefail
build=$(realpath "${1:?usage: reader.sh BUILD_DIR}")
source "$(dirname "$(realpath "$0")")/lib/tools.sh"
tar2kiv=$(built_program "$build" tar2kiv)
need zstd
source "$(dirname "$(realpath "$0")")/lib/linux_tar.sh"
tar=$linux_tar

corpus=${KIV_BENCH_CORPUS:-/var/tmp/kiv-bench-reader}
mkdir -p "$corpus"
zst5="$corpus/linux.tar.zst5"
[ -f "$zst5" ] || { echo "making $zst5"; zstd -q -T0 -5 -c "$tar" >"$zst5.part" && mv "$zst5.part" "$zst5"; }
[ -f "$corpus/linux.kiv" ] || { echo "making linux.kiv"; "$tar2kiv" "$tar" -o "$corpus/linux.kiv" >/dev/null; }
[ -f "$corpus/order.txt" ] || tar -tf "$tar" >"$corpus/order.txt"

work=$(mktemp -d /var/tmp/reader-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target reader_bench >/dev/null
driver="$build/bench/reader_bench"

# Warm the page cache so both sides read from memory.
cat "$corpus/linux.kiv" "$zst5" >/dev/null
best() { sort -n | head -1; }
walk=$(for i in 1 2 3; do "$driver" "$corpus/linux.kiv" | awk '/^walk/ { print $(NF-1) }'; done | best)
# Contents asked for one at a time, and up to 64 MiB ahead of the one being read.
serial=$(for i in 1 2 3; do "$driver" "$corpus/linux.kiv" "$corpus/order.txt" 0 | awk '/^read/ { print $(NF-1) }'; done | best)
read=$(for i in 1 2 3; do "$driver" "$corpus/linux.kiv" "$corpus/order.txt" 64 | awk '/^read/ { print $(NF-1) }'; done | best)
zstd_s=$(for i in 1 2 3; do /usr/bin/time -f %e zstd -q -dc "$zst5" 2>&1 >/dev/null; done | best)
ratio() { awk -v a="$1" -v b="$zstd_s" 'BEGIN { printf "%.2f", a / b }'; }
echo "open + walk every entry with its properties: $walk s (target < 0.5 s)"
echo "zstd -dc of the zstd-5 tar: $zstd_s s"
echo "read every content in tar order, asking 64 MiB ahead: $read s, ratio $(ratio "$read") (target < 1.5)"
echo "read every content in tar order, one at a time: $serial s, ratio $(ratio "$serial")"
awk -v w="$walk" -v r="$read" -v z="$zstd_s" 'BEGIN { exit !(w < 0.5 && r < 1.5 * z) }' || { echo "over target"; exit 1; }
