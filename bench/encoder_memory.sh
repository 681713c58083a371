#!/usr/bin/env bash
# Peak memory of tar2kiv with the strongest cluster compressions (-c zstd=22, zstd=19, lzma=9) on a
# tar of /usr/include (about 125 MB), where every compressor thread is busy. Target: < 1.5 GiB each.
# $1: a Release build directory; $2 (optional): a baseline build directory, measured in the same run.
set -euo pipefail
build=$(realpath "${1:?usage: encoder_memory.sh BUILD_DIR [BASELINE_BUILD_DIR]}")
baseline=${2:+$(realpath "$2")}

corpus=${KIV_BENCH_CORPUS:-/var/tmp/kiv-bench-include}
mkdir -p "$corpus"
tar="$corpus/include.tar"
[ -f "$tar" ] || { tar -C /usr -cf "$tar.part" include 2>/dev/null && mv "$tar.part" "$tar"; }
work=$(mktemp -d /var/tmp/encoder-memory-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "tar of /usr/include: $(($(stat -c %s "$tar") / 1000000)) MB, $(nproc) hardware threads"

printf '%-10s %-8s %10s %8s %10s\n' compression build "peak MiB" seconds "kiv MB"
for compression in zstd=22 zstd=19 lzma=9; do
  for which in baseline build; do
    bin=${!which}
    [ -n "$bin" ] || continue
    start=$(date +%s.%N)
    /usr/bin/time -f %M -o "$work/peak" "$bin/tar2kiv/tar2kiv" "$tar" -o "$work/out.kiv" -c "$compression" >/dev/null
    end=$(date +%s.%N)
    printf '%-10s %-8s %10d %8.2f %10.1f\n' "$compression" "$which" $(($(tail -1 "$work/peak") / 1024)) \
      "$(echo "$end - $start" | bc)" "$(echo "$(stat -c %s "$work/out.kiv") / 1000000" | bc -l)"
  done
done
