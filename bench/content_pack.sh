#!/usr/bin/env bash
# A content pack with zstd level 5 against `zstd -T0 -5` on the same 1 GiB of the Linux source
# tarball, side by side in one run. Targets: at most 1.3 x zstd's wall time, peak RSS below 400 MiB.
# Usage: bench/content_pack.sh <release build dir>
set -euo pipefail
build=$(realpath "${1:-build-release}")
work=${KIV_BENCH_DIR:-/var/tmp/kiv-bench-content}
corpus=$work/linux-1g.tar
corpus_size=$((1024 * 1024 * 1024))
mkdir -p "$work"

source "$(dirname "$(realpath "$0")")/lib/tools.sh"
tarball=$(linux_source)
need zstd
need hyperfine
need /usr/bin/time time

if [ "$(stat -c %s "$corpus" 2>/dev/null || echo 0)" -ne "$corpus_size" ]; then
  echo "content_pack: making the corpus, the first GiB of $tarball"
  # head ends the pipe early on purpose.
  (xz -T0 -dc "$tarball" || true) | head -c "$corpus_size" >"$corpus.part"
  mv "$corpus.part" "$corpus"
fi

cmake --build "$build" --target content_pack_bench >/dev/null
driver=$build/bench/content_pack_bench

echo "content_pack: peak memory and deduplication throughput"
/usr/bin/time -f "%M" -o "$work/rss" "$driver" "$corpus" "$work/out.kiv" --level 5
rss_kib=$(cat "$work/rss")
"$driver" "$corpus" --hash-only

hyperfine --warmup 1 --runs 3 --style basic --export-json "$work/times.json" \
  -n "zstd -T0 -5" "zstd -T0 -5 -q -f $corpus -o $work/out.zst" \
  -n "content pack zstd 5" "$driver $corpus $work/out.kiv --level 5"

python3 - "$work/times.json" "$rss_kib" "$work/out.kiv" "$work/out.zst" <<'PY'
import json, os, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
zstd, pack = runs["zstd -T0 -5"], runs["content pack zstd 5"]
rss = int(sys.argv[2]) / 1024
ratio = pack / zstd
print(f"content_pack: wall {pack:.2f} s vs zstd -T0 -5 {zstd:.2f} s: ratio {ratio:.2f} (target <= 1.30) "
      f"{'ok' if ratio <= 1.3 else 'MISSED'}")
print(f"content_pack: peak RSS {rss:.0f} MiB (target < 400) {'ok' if rss < 400 else 'MISSED'}")
print(f"content_pack: output {os.path.getsize(sys.argv[3]) / 2**20:.1f} MiB vs zstd {os.path.getsize(sys.argv[4]) / 2**20:.1f} MiB")
PY
rm -f "$work/out.kiv" "$work/out.zst"
