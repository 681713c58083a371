#!/usr/bin/env bash
# zip2kiv on zips of the Linux source tree, deflated and stored, side by side with `unzip -p` of the
# same zips (decoding alone) and mksquashfs of the tree; then on a zip of /usr/lib (large libraries,
# many already-compressed files) beside `unzip -q` and `7z x` extracting it, one run each. Prints
# times, sizes and peak memory.
# $1: a Release build directory. KIV_BENCH_BASELINE: another zip2kiv binary, run beside it on the
# /usr/lib zip (before and after a change). KIV_BENCH_ZIP_PARTS: "linux usrlib" (the default), or one.
set -euo pipefail
build=$(realpath "${1:?usage: zip2kiv.sh BUILD_DIR}")
source "$(dirname "$(realpath "$0")")/lib/tools.sh"
zip2kiv=$(built_program "$build" zip2kiv)

need zip
need unzip
need hyperfine
need 7z p7zip-full
# Optional: the comparison with mksquashfs is left out without it.
want mksquashfs squashfs-tools

corpus=${KIV_BENCH_CORPUS:-/var/tmp/kiv-bench-zip2kiv}
mkdir -p "$corpus"
parts=${KIV_BENCH_ZIP_PARTS:-linux usrlib}
work=$(mktemp -d /var/tmp/zip2kiv-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# One run of a command: "<seconds> s, peak <MiB> MiB".
measure() {
  /usr/bin/time -o "$work/time" -f '%e %M' "$@" >/dev/null 2>&1 || true
  awk '{ printf "%7.2f s, peak %5.0f MiB\n", $1, $2 / 1024 }' <(tail -1 "$work/time")
}

usrlib_part() {
  # Made once with zip's defaults (deflate, links kept as links) and kept between runs.
  local zip="$corpus/usrlib.zip"
  [ -f "$zip" ] || { echo "making $zip"; zip -qry "$zip.part" /usr/lib && mv "$zip.part" "$zip"; }
  echo "/usr/lib zip: $(( $(stat -c %s "$zip") / 1048576 )) MiB, $(unzip -Z1 "$zip" | wc -l) entries"
  local runs=(kiv "$zip2kiv")
  [ -n "${KIV_BENCH_BASELINE:-}" ] && runs=(kiv-baseline "$KIV_BENCH_BASELINE" "${runs[@]}")
  local i
  for ((i = 0; i < ${#runs[@]}; i += 2)); do
    printf '  %-14s %s\n' "${runs[i]}" "$(measure "${runs[i + 1]}" "$zip" -o "$work/usrlib.kiv")"
    rm -f "$work/usrlib.kiv"
  done
  mkdir -p "$work/x"
  printf '  %-14s %s\n' "unzip -q" "$(measure unzip -q "$zip" -d "$work/x")"
  rm -rf "$work/x" && mkdir -p "$work/x"
  printf '  %-14s %s\n' "7z x" "$(measure 7z x -y -bd "-o$work/x" "$zip")"
  rm -rf "$work/x"
}

[[ " $parts " == *" usrlib "* ]] && usrlib_part
[[ " $parts " == *" linux "* ]] || exit 0

# The Linux corpus: the tree, its deflated zip and its stored zip.
source_xz=$(linux_source)
tree="$corpus/tree"
if [ ! -d "$tree" ]; then
  echo "extracting $source_xz"
  mkdir -p "$tree.part" && xz -T0 -dc "$source_xz" | tar -x -C "$tree.part" && mv "$tree.part" "$tree"
fi
deflated="$corpus/linux-deflate.zip"
stored="$corpus/linux-stored.zip"
[ -f "$deflated" ] || { echo "making $deflated"; (cd "$tree" && zip -qry -6 "$deflated.part" .) && mv "$deflated.part" "$deflated"; }
[ -f "$stored" ] || { echo "making $stored"; (cd "$tree" && zip -qry -0 "$stored.part" .) && mv "$stored.part" "$stored"; }

runs=${KIV_BENCH_RUNS:-3}

commands=(
  -n kiv-deflate "'$zip2kiv' '$deflated' -o '$work/deflate.kiv'"
  -n kiv-stored "'$zip2kiv' '$stored' -o '$work/stored.kiv'"
  -n unzip-p "unzip -qq -p '$deflated' >/dev/null"
)
if command -v mksquashfs >/dev/null; then
  commands+=(-n mksquashfs "mksquashfs '$tree' '$work/out.sqfs' -noappend -quiet -no-progress -comp zstd -Xcompression-level 5")
fi
hyperfine --runs "$runs" --warmup 1 --style basic --export-json "$work/times.json" "${commands[@]}" >"$work/hyperfine.log"

peak_deflate=$( { /usr/bin/time -f %M "$zip2kiv" "$deflated" -o "$work/rss1.kiv" >/dev/null; } 2>&1 | tail -1)
peak_stored=$( { /usr/bin/time -f %M "$zip2kiv" "$stored" -o "$work/rss2.kiv" >/dev/null; } 2>&1 | tail -1)

python3 - "$work" "$deflated" "$stored" "$peak_deflate" "$peak_stored" <<'PY'
import json, os, sys
work, deflated, stored = sys.argv[1:4]
times = {r["command"]: r["mean"] for r in json.load(open(os.path.join(work, "times.json")))["results"]}
mib = lambda p: os.path.getsize(p) / 2**20
for name, t in times.items():
    print(f"  {name:12} {t:7.2f} s")
print(f"  deflated zip {mib(deflated):.0f} MiB, stored zip {mib(stored):.0f} MiB")
print(f"  kiv from deflated {mib(os.path.join(work, 'deflate.kiv')):.1f} MiB, from stored {mib(os.path.join(work, 'stored.kiv')):.1f} MiB")
if os.path.exists(os.path.join(work, "out.sqfs")):
    print(f"  squashfs image {mib(os.path.join(work, 'out.sqfs')):.1f} MiB")
print(f"  peak RSS: deflated {int(sys.argv[4]) / 1024:.0f} MiB, stored {int(sys.argv[5]) / 1024:.0f} MiB")
print(f"  kiv-deflate / unzip -p: {times['kiv-deflate'] / times['unzip-p']:.2f}")
if "mksquashfs" in times:
    print(f"  kiv-stored / mksquashfs: {times['kiv-stored'] / times['mksquashfs']:.2f}")
PY
