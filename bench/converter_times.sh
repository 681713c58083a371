#!/usr/bin/env bash
# Both converters on the Linux source, before and after a change, beside tar2sqfs, in one hyperfine
# run so that every command meets the same machine: tar2kiv on the plain tar, zip2kiv on a stored zip
# of the same tree. Prints each mean and its ratio to tar2sqfs.
# $1: a Release build directory; $2: the baseline build directory (without it, $1 is its own baseline,
# as when bench/run runs every script with one build).
set -euo pipefail
build=$(realpath "${1:?usage: converter_times.sh BUILD_DIR [BASELINE_BUILD_DIR]}")
baseline=$(realpath "${2:-$build}")
source "$(dirname "$(realpath "$0")")/lib/linux_tar.sh"
tar=$linux_tar
need tar2sqfs squashfs-tools-ng
need hyperfine

corpus=${KIV_BENCH_CORPUS:-/var/tmp/kiv-bench-times}
mkdir -p "$corpus"
zip="$corpus/linux-stored.zip"
if [ ! -f "$zip" ]; then
  rm -rf "$corpus/tree" && mkdir "$corpus/tree" && tar -C "$corpus/tree" -xf "$tar"
  (cd "$corpus/tree" && zip -qry -0 "$zip.part" .) && mv "$zip.part" "$zip" && rm -rf "$corpus/tree"
fi
work=$(mktemp -d /var/tmp/converter-times-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
runs=${KIV_BENCH_RUNS:-3}

hyperfine --runs "$runs" --warmup 1 --style basic --export-json "$work/times.json" \
  -n tar2sqfs "tar2sqfs -q -f -j 16 -c zstd -X level=5 '$work/out.sqfs' <'$tar'" \
  -n tar2kiv-before "'$baseline/tar2kiv/tar2kiv' '$tar' -o '$work/before.kiv'" \
  -n tar2kiv-after "'$build/tar2kiv/tar2kiv' '$tar' -o '$work/after.kiv'" \
  -n zip2kiv-before "'$baseline/zip2kiv/zip2kiv' '$zip' -o '$work/zbefore.kiv'" \
  -n zip2kiv-after "'$build/zip2kiv/zip2kiv' '$zip' -o '$work/zafter.kiv'" >"$work/hyperfine.log"

python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
base = results["tar2sqfs"]["mean"]
for name, r in results.items():
    print(f"  {name:15} {r['mean']:6.2f} s ± {r['stddev']:.2f}   / tar2sqfs {r['mean'] / base:5.2f}")
PY
