#!/usr/bin/env bash
# Reading a kiv archive of the Linux source tarball: opening it and walking every entry with its
# properties (target < 0.5 s), then reading every file's content in the order of the original tar
# (target < 1.5 x `zstd -dc` of a zstd-5 tar of the same tree, timed in the same run).
# $1: a build directory with tar2kiv built.
set -euo pipefail
build=$(realpath "${1:?usage: reader.sh BUILD_DIR}")
tar2kiv="$build/tar2kiv/tar2kiv"
[ -e "$tar2kiv" ] || { echo "no $tar2kiv: build tar2kiv first"; exit 1; }
command -v zstd >/dev/null || apt-get install -y --no-install-recommends zstd >/dev/null
source_xz=/usr/src/linux-source-6.1.tar.xz
[ -f "$source_xz" ] || apt-get install -y --no-install-recommends linux-source-6.1 >/dev/null

corpus=${KIV_BENCH_CORPUS:-/var/tmp/kiv-bench-reader}
mkdir -p "$corpus"
tar="$corpus/linux.tar"
[ -f "$tar" ] || { echo "making $tar"; xz -T0 -dc "$source_xz" >"$tar.part" && mv "$tar.part" "$tar"; }
[ -f "$tar.zst5" ] || { echo "making $tar.zst5"; zstd -q -T0 -5 -c "$tar" >"$tar.zst5.part" && mv "$tar.zst5.part" "$tar.zst5"; }
[ -f "$corpus/linux.kiv" ] || { echo "making linux.kiv"; "$tar2kiv" "$tar" -o "$corpus/linux.kiv" >/dev/null; }
[ -f "$corpus/order.txt" ] || tar -tf "$tar" >"$corpus/order.txt"

work=$(mktemp -d /var/tmp/reader-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target reader_bench >/dev/null
driver="$build/bench/reader_bench"

# Warm the page cache so both sides read from memory.
cat "$corpus/linux.kiv" "$tar.zst5" >/dev/null
best() { sort -n | head -1; }
walk=$(for i in 1 2 3; do "$driver" "$corpus/linux.kiv" | awk '/^walk/ { print $(NF-1) }'; done | best)
# Contents asked for one at a time, and up to 64 MiB ahead of the one being read.
serial=$(for i in 1 2 3; do "$driver" "$corpus/linux.kiv" "$corpus/order.txt" 0 | awk '/^read/ { print $(NF-1) }'; done | best)
read=$(for i in 1 2 3; do "$driver" "$corpus/linux.kiv" "$corpus/order.txt" 64 | awk '/^read/ { print $(NF-1) }'; done | best)
zstd_s=$(for i in 1 2 3; do /usr/bin/time -f %e zstd -q -dc "$tar.zst5" 2>&1 >/dev/null; done | best)
ratio() { awk -v a="$1" -v b="$zstd_s" 'BEGIN { printf "%.2f", a / b }'; }
echo "open + walk every entry with its properties: $walk s (target < 0.5 s)"
echo "zstd -dc of the zstd-5 tar: $zstd_s s"
echo "read every content in tar order, asking 64 MiB ahead: $read s, ratio $(ratio "$read") (target < 1.5)"
echo "read every content in tar order, one at a time: $serial s, ratio $(ratio "$serial")"
awk -v w="$walk" -v r="$read" -v z="$zstd_s" 'BEGIN { exit !(w < 0.5 && r < 1.5 * z) }' || { echo "over target"; exit 1; }
