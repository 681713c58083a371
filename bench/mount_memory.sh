#!/usr/bin/env bash
# The mount's memory under large files: reading a 70 MB file and then a 2 GiB file (peak RSS of
# the server, target < 300 MiB), then reading and closing ten 200 MiB files (RSS of the idle
# server afterwards, target < 700 MiB). The tree is generated into a temporary directory and
# deleted afterwards. $1: a build directory; KIV_BENCH_BEFORE: another build to measure beside it.
set -euo pipefail
build=$(realpath "${1:?usage: mount_memory.sh BUILD_DIR}")
here=$(dirname "$(realpath "$0")")
source "$here/lib/tools.sh"
tar2kiv=$(built_program "$build" tar2kiv)
mount_kiv=$(built_program "$build" mount.fuse.kiv kiv)

work=$(mktemp -d /var/tmp/kiv-mount-memory-XXXXXX)
cleanup() {
  for m in "$work"/mnt*; do [ -d "$m" ] && mountpoint -q "$m" && fusermount3 -u "$m"; done
  rm -rf "$work"
}
trap cleanup EXIT

files=(f70=66.8 f2g=2048)
for i in 0 1 2 3 4 5 6 7 8 9; do files+=("f200_$i=200"); done
python3 "$here/mount/make_tree.py" "${files[@]}" | "$tar2kiv" -o "$work/tree.kiv" >/dev/null
echo "archive: $(du -h "$work/tree.kiv" | cut -f1) for $(( 67 + 2048 + 2000 )) MiB of files"

field() { awk -v f="$1:" '$1 == f { printf "%d", $2 / 1024 }' "/proc/$2/status"; }

measure() {
  local label=$1 program=$2 mnt="$work/mnt-$1"
  mkdir -p "$mnt"
  local fg=
  "$program" --help | grep -qE '^ +-f' && fg=-f
  "$program" $fg "$work/tree.kiv" "$mnt" &
  local pid=$!
  for _ in $(seq 200); do mountpoint -q "$mnt" && break; sleep 0.05; done
  cat "$mnt/f70" >/dev/null
  cat "$mnt/f2g" >/dev/null
  local peak; peak=$(field VmHWM $pid)
  for i in 0 1 2 3 4 5 6 7 8 9; do cat "$mnt/f200_$i" >/dev/null; done
  sleep 1
  local idle; idle=$(field VmRSS $pid)
  fusermount3 -u "$mnt"
  wait $pid || true
  echo "$label: peak RSS after 70 MB + 2 GiB: $peak MiB (target < 300); RSS after ten 200 MiB files: $idle MiB (target < 700)"
}

measure after "$mount_kiv"
if [ -n "${KIV_BENCH_BEFORE:-}" ]; then measure before "$(realpath "$KIV_BENCH_BEFORE")/kiv/mount.fuse.kiv"; fi
