#!/usr/bin/env bash
# The mount beside squashfuse_ll on the Linux source tree: find, du, a full read, 2000 random
# files and 16 parallel readers, each on a fresh mount of both, one run. Ratio = kiv time /
# squashfuse_ll time. The squashfs image comes from tar2sqfs (its default compressor), the kiv
# archive from tar2kiv (zstd), both from the same tar. $1: a build directory; KIV_BENCH_BEFORE:
# another build whose mount is timed in the same run. On a loaded machine the figures vary.
set -euo pipefail
build=$(realpath "${1:?usage: mount_vs_squashfuse.sh BUILD_DIR}")
source "$(dirname "$(realpath "$0")")/lib/tools.sh"
tar2kiv=$(built_program "$build" tar2kiv)
built_program "$build" mount.fuse.kiv kiv >/dev/null
for tool in tar2sqfs squashfuse_ll fusermount3; do
  command -v $tool >/dev/null || { echo "no $tool: skipped"; exit 0; }
done
source "$(dirname "$(realpath "$0")")/lib/linux_tar.sh"
tar=$linux_tar

corpus=${KIV_BENCH_CORPUS:-/var/tmp/kiv-bench-squashfuse}
mkdir -p "$corpus"
[ -f "$corpus/linux.sqfs" ] || { echo "making linux.sqfs"; tar2sqfs -q -f -j 6 "$corpus/linux.sqfs.part" <"$tar" >/dev/null && mv "$corpus/linux.sqfs.part" "$corpus/linux.sqfs"; }
[ -f "$corpus/linux.kiv" ] || { echo "making linux.kiv"; "$tar2kiv" "$tar" -o "$corpus/linux.kiv" >/dev/null; }

work=$(mktemp -d /var/tmp/kiv-mount-bench-XXXXXX)
mnt="$work/mnt"
mkdir -p "$mnt"
server=
unmount() {
  if mountpoint -q "$mnt"; then fusermount3 -u "$mnt"; fi
  if [ -n "$server" ]; then wait "$server" 2>/dev/null || true; fi
  server=
}
trap 'unmount; rm -rf "$work"' EXIT

# Each program in the foreground, waited for until its mount is there.
mount_with() {
  case $1 in
    squashfuse) squashfuse_ll -f "$corpus/linux.sqfs" "$mnt" & ;;
    *)
      local program="$1/kiv/mount.fuse.kiv" fg=
      "$program" --help | grep -qE '^ +-f' && fg=-f
      "$program" $fg "$corpus/linux.kiv" "$mnt" & ;;
  esac
  server=$!
  for _ in $(seq 400); do mountpoint -q "$mnt" && return; sleep 0.025; done
  echo "mount with $1 did not come up"; exit 1
}

cat "$corpus/linux.sqfs" "$corpus/linux.kiv" >/dev/null
mount_with squashfuse
(cd "$mnt" && find . -type f) >"$work/files"
unmount
shuf -n 2000 --random-source=<(yes) "$work/files" >"$work/random"

now() { date +%s.%N; }
op_find() { find "$mnt" >/dev/null; }
op_du() { du -s "$mnt" >/dev/null; }
op_full() { (cd "$mnt" && tr '\n' '\0' <"$work/files" | xargs -0 cat >/dev/null); }
op_random() { (cd "$mnt" && tr '\n' '\0' <"$work/random" | xargs -0 cat >/dev/null); }
op_parallel() { (cd "$mnt" && tr '\n' '\0' <"$work/files" | xargs -0 -P 16 -n 64 cat >/dev/null); }

time_of() {
  mount_with "$1"
  local start; start=$(now)
  "op_$2"
  local end; end=$(now)
  unmount
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

sides=(squashfuse "$build")
[ -n "${KIV_BENCH_BEFORE:-}" ] && sides+=("$(realpath "$KIV_BENCH_BEFORE")")
printf "%-10s %12s %12s %8s" operation squashfuse_ll kiv ratio
[ ${#sides[@]} -eq 3 ] && printf " %12s %8s" "kiv before" ratio
echo
for op in find du full random parallel; do
  times=()
  for side in "${sides[@]}"; do times+=("$(time_of "$side" $op)"); done
  printf "%-10s %11.2fs %11.2fs %7.2fx" $op "${times[0]}" "${times[1]}" "$(awk -v a="${times[1]}" -v b="${times[0]}" 'BEGIN { print a / b }')"
  [ ${#sides[@]} -eq 3 ] && printf " %11.2fs %7.2fx" "${times[2]}" "$(awk -v a="${times[2]}" -v b="${times[0]}" 'BEGIN { print a / b }')"
  echo
done
