#!/usr/bin/env bash
# Peak memory of tar2kiv on a tar holding one 2 GiB member, and on one holding a 2 GiB sparse member
# with 1 MiB of data, each converted from the file, from standard input and from a .tar.zst. Every
# archive is mounted and its member compared with the original. Target: peak RSS < 400 MiB.
# $1: a Release build directory; $2 (optional): a baseline build directory, measured the same way.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/lib/linux_tar.sh"
build=$(realpath "${1:?usage: large_members.sh BUILD_DIR [BASELINE_BUILD_DIR]}")
baseline=${2:+$(realpath "$2")}
need zstd
need fusermount3 fuse3

# The corpus, made once and kept between runs: 2 GiB of one random MiB repeated (an image whose
# blocks repeat: raw clusters), 2 GiB of source text (one compressed cluster whose compressed form
# alone is hundreds of MiB), and a 2 GiB file with 1 MiB of random data in its middle, stored sparse.
corpus=${KIV_BENCH_CORPUS:-/var/tmp/kiv-bench-large}
mkdir -p "$corpus"
cd "$corpus"
if [ ! -f image.tar ]; then
  head -c 1M /dev/urandom >chunk
  for _ in $(seq 2048); do cat chunk; done >image && rm chunk
  tar -cf image.tar.part image && mv image.tar.part image.tar
fi
if [ ! -f text.tar ]; then
  { cat "$linux_tar" 2>/dev/null; tar -C /usr -cf - include share 2>/dev/null; } |
    head -c 2G >text || true
  [ "$(stat -c %s text)" -eq $((2 << 30)) ] || { echo "not 2 GiB of text"; exit 1; }
  tar -cf text.tar.part text && mv text.tar.part text.tar
fi
if [ ! -f sparse.tar ]; then
  truncate -s 2G sparse && head -c 1M /dev/urandom | dd of=sparse bs=1M seek=1024 conv=notrunc status=none
  tar --sparse --format=posix -cf sparse.tar.part sparse && mv sparse.tar.part sparse.tar
fi
for t in image text sparse; do [ -f $t.tar.zst ] || zstd -q -T0 -3 $t.tar -o $t.tar.zst; done

work=$(mktemp -d /var/tmp/large-members-bench-XXXXXX)
cleanup() { mountpoint -q "$work/mnt" && fusermount3 -u "$work/mnt"; rm -rf "$work"; }
trap cleanup EXIT
mkdir "$work/mnt"

# Prints "<peak MiB> <seconds> <same|DIFFERENT>" for one conversion.
measure() {
  local bin=$1 member=$2 how=$3 archive="$work/out.kiv"
  rm -f "$archive"
  local start end
  start=$(date +%s.%N)
  case $how in
    file) /usr/bin/time -f %M -o "$work/peak" "$bin/tar2kiv/tar2kiv" "$member.tar" -o "$archive" >/dev/null ;;
    stdin) /usr/bin/time -f %M -o "$work/peak" "$bin/tar2kiv/tar2kiv" - -o "$archive" <"$member.tar" >/dev/null ;;
    tar.zst) /usr/bin/time -f %M -o "$work/peak" "$bin/tar2kiv/tar2kiv" "$member.tar.zst" -o "$archive" >/dev/null ;;
  esac
  end=$(date +%s.%N)
  "$build/kiv/mount.fuse.kiv" "$archive" "$work/mnt" >/dev/null 2>&1 &
  for _ in $(seq 100); do mountpoint -q "$work/mnt" && break; sleep 0.1; done
  local same=DIFFERENT
  cmp -s "$work/mnt/$member" "$member" && same=same
  fusermount3 -u "$work/mnt"
  wait
  echo "$(($(tail -1 "$work/peak") / 1024)) $(echo "$end - $start" | bc) $same"
}

printf '%-8s %-8s %-10s %10s %8s %s\n' build member input "peak MiB" seconds "read back"
for which in baseline build; do
  bin=${!which}
  [ -n "$bin" ] || continue
  for member in ${KIV_BENCH_MEMBERS:-image text sparse}; do
    for how in file stdin tar.zst; do
      read -r peak secs same < <(measure "$bin" $member $how)
      printf '%-8s %-8s %-10s %10s %8.2f %s\n' $which $member $how "$peak" "$secs" "$same"
    done
  done
done
