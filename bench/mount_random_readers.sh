#!/usr/bin/env bash
# The mount's memory under sustained load: 32 readers of random whole files of the Linux source
# tree, read through mount.fuse.kiv for 5 minutes; the daemon's RSS is sampled each minute and must
# stay under 700 MiB throughout (its peak, VmHWM, is printed too).
# $1: a build directory with tar2kiv and mount.fuse.kiv built.
# KIV_BENCH_READERS, KIV_BENCH_MINUTES, KIV_BENCH_SAMPLE_S shorten or lengthen a run; KIV_BENCH_MOUNT
# names another mount.fuse.kiv to measure.
set -euo pipefail
build=$(realpath "${1:?usage: mount_random_readers.sh BUILD_DIR}")
here=$(dirname "$(realpath "$0")")
source "$here/lib/tools.sh"
tar2kiv=$(built_program "$build" tar2kiv)
mount_kiv=${KIV_BENCH_MOUNT:-$(built_program "$build" mount.fuse.kiv kiv)}
[ -x "$mount_kiv" ] || { echo "no $mount_kiv: KIV_BENCH_MOUNT names no program" >&2; exit 1; }
readers=${KIV_BENCH_READERS:-32}
minutes=${KIV_BENCH_MINUTES:-5}
sample_s=${KIV_BENCH_SAMPLE_S:-60}
limit_mib=700

corpus=${KIV_BENCH_CORPUS:-/var/tmp/kiv-bench-mount}
mkdir -p "$corpus"
source "$here/lib/linux_tar.sh"
tar=$linux_tar
[ -f "$corpus/linux.kiv" ] || { echo "making linux.kiv"; "$tar2kiv" "$tar" -o "$corpus/linux.kiv" >/dev/null; }

work=$(mktemp -d /var/tmp/mount-memory-XXXXXX)
mnt="$work/mnt"
mkdir "$mnt"
pid=
cleanup() {
  if mountpoint -q "$mnt"; then fusermount3 -u "$mnt" || umount -l "$mnt"; fi
  [ -z "$pid" ] || wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Kept in the foreground where the program can daemonise, so $! is the daemon.
foreground=()
"$mount_kiv" --help 2>/dev/null | grep -qE '^ +-f\b' && foreground=(-f)
"$mount_kiv" "$corpus/linux.kiv" "$mnt" "${foreground[@]}" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do mountpoint -q "$mnt" && break; sleep 0.1; done
mountpoint -q "$mnt" || { echo "the mount did not come up"; cat "$work/err"; exit 1; }

(cd "$mnt" && find . -type f) >"$work/files"
sed -i "s|^\./|$mnt/|" "$work/files"
rss() { awk -v k="$1" '$1 == k":" { printf "%.0f", $2 / 1024 }' "/proc/$pid/status"; }
echo "files: $(wc -l <"$work/files"), readers: $readers, $minutes samples every $sample_s s"
echo "RSS at start: $(rss VmRSS) MiB"

python3 "$here/mount/random_readers.py" "$work/files" "$readers" $((minutes * sample_s)) >"$work/readers" &
load=$!
over=0
samples=()
for minute in $(seq "$minutes"); do
  sleep "$sample_s"
  kill -0 "$pid" 2>/dev/null || { echo "the daemon ended"; exit 1; }
  now=$(rss VmRSS)
  samples+=("$now")
  echo "minute $minute: RSS $now MiB"
  [ "$now" -lt "$limit_mib" ] || over=1
done
status=0
wait "$load" || status=1
cat "$work/readers"
# utime + stime of the daemon, in clock ticks.
cpu_s=$(awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.1f", ($12 + $13) / hz }' "/proc/$pid/stat")
echo "daemon CPU (user + sys): $cpu_s s"
echo "RSS per minute (MiB): ${samples[*]}; peak (VmHWM): $(rss VmHWM) MiB; limit $limit_mib MiB"
[ "$over" = 0 ] || { echo "over $limit_mib MiB"; status=1; }
exit $status
