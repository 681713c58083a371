#!/usr/bin/env bash
# tar2kiv side by side with tar2sqfs and zstd on the Linux source tarball: plain tar from a file, then
# the .tar.xz, .tar.zst and .tar.gz of the same tar as input. Prints times, sizes, peak memory and the
# ratios against their targets. $1: a Release build directory.
set -euo pipefail
build=$(realpath "${1:?usage: tar2kiv.sh BUILD_DIR}")
source "$(dirname "$(realpath "$0")")/lib/tools.sh"
tar2kiv=$(built_program "$build" tar2kiv)

need tar2sqfs squashfs-tools-ng
need zstd
need hyperfine
source_xz=$(linux_source)

# The corpus in every form, made once and kept between runs.
corpus=${KIV_BENCH_CORPUS:-/var/tmp/kiv-bench-tar2kiv}
mkdir -p "$corpus"
tar="$corpus/linux.tar"
[ -f "$tar" ] || { echo "making $tar"; xz -T0 -dc "$source_xz" >"$tar.part" && mv "$tar.part" "$tar"; }
[ -f "$tar.zst" ] || { echo "making $tar.zst"; zstd -q -T0 -9 -c "$tar" >"$tar.zst.part" && mv "$tar.zst.part" "$tar.zst"; }
[ -f "$tar.gz" ] || { echo "making $tar.gz"; gzip -6 -c "$tar" >"$tar.gz.part" && mv "$tar.gz.part" "$tar.gz"; }

work=$(mktemp -d /var/tmp/tar2kiv-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
runs=${KIV_BENCH_RUNS:-3}

# Mean wall time in seconds of each command, in one hyperfine run so that they share the machine's state.
hyperfine --runs "$runs" --warmup 1 --style basic --export-json "$work/times.json" \
  -n kiv-tar "'$tar2kiv' '$tar' -o '$work/tar.kiv'" \
  -n sqfs "tar2sqfs -q -f -j 16 -c zstd -X level=5 '$work/out.sqfs' <'$tar'" \
  -n zstd5 "zstd -q -T0 -5 -c '$tar' >/dev/null" \
  -n kiv-xz "'$tar2kiv' '$source_xz' -o '$work/xz.kiv'" \
  -n kiv-zst "'$tar2kiv' '$tar.zst' -o '$work/zst.kiv'" \
  -n zstd-d "zstd -q -dc '$tar.zst' >/dev/null" \
  -n kiv-gz "'$tar2kiv' '$tar.gz' -o '$work/gz.kiv'" \
  -n gzip-d "gzip -dc '$tar.gz' >/dev/null" >"$work/hyperfine.log"

peak_kib=$( { /usr/bin/time -f %M "$tar2kiv" "$tar" -o "$work/rss.kiv" >/dev/null; } 2>&1 | tail -1)

python3 - "$work/times.json" "$work/tar.kiv" "$work/out.sqfs" "$tar" "$peak_kib" <<'PY'
import json, os, sys
times = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
kiv, sqfs, tar = (os.path.getsize(p) for p in sys.argv[2:5])
peak = int(sys.argv[5]) * 1024
for name, t in times.items():
    print(f"  {name:8} {t:7.2f} s")
print(f"  tar {tar / 2**20:.0f} MiB, kiv {kiv / 2**20:.1f} MiB, squashfs {sqfs / 2**20:.1f} MiB, tar2kiv peak RSS {peak / 2**20:.0f} MiB")
base = times["kiv-tar"]
checks = [
    ("plain tar wall / tar2sqfs", base / times["sqfs"], 0.5),
    ("plain tar wall / zstd -T0 -5", base / times["zstd5"], 1.5),
    ("archive size / squashfs image", kiv / sqfs, 0.95),
    ("peak RSS / 1 GiB", peak / 2**30, 1.0),
    (".tar.xz wall / plain tar wall", times["kiv-xz"] / base, 1.6),
    (".tar.zst wall / max(1.6 x plain, 1.15 x zstd -dc)", times["kiv-zst"] / max(1.6 * base, 1.15 * times["zstd-d"]), 1.0),
    (".tar.gz wall / max(1.6 x plain, 1.15 x gzip -dc)", times["kiv-gz"] / max(1.6 * base, 1.15 * times["gzip-d"]), 1.0),
]
missed = 0
for what, ratio, target in checks:
    ok = ratio <= target
    missed += not ok
    print(f"  {what:52} {ratio:6.3f}  (target <= {target})  {'ok' if ok else 'MISSED'}")
sys.exit(1 if missed else 0)
PY
