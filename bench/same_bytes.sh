#!/usr/bin/env bash
# Converts one fixed tar and one fixed zip with two builds, in every compression and concat mode,
# and compares the archives byte for byte: a change that should not alter the format proves it here.
# Pack uuids come from a counter (LD_PRELOAD), and one compressor thread with contents that all
# compress (no raw cluster races a compressed one to the writer) keeps the cluster order fixed.
# $1, $2: the two build directories. Run without $2 it compares a build with itself.
set -euo pipefail
old=$(realpath "${1:?usage: same_bytes.sh OLD_BUILD [NEW_BUILD]}")
new=$(realpath "${2:-$1}")
work=$(mktemp -d /tmp/kiv-same-bytes-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The preloaded library comes from the new build (it needs nothing of either tree).
cmake --build "$new" --target fixed_uuid >/dev/null
cp "$new/bench/fixed_uuid.so" "$work/fixed_uuid.so"

# A fixed input: compressible contents of many sizes, a repeated one, a link, fixed times.
python3 - "$work" <<'PY'
import io, random, sys, tarfile, zipfile
work = sys.argv[1]
rng = random.Random(7)
members = []
for d in range(6):
    for f in range(40):
        size = rng.choice([0, 10, 4000, 70000, 300000])
        data = (b"line %d of %d, %x\n" % (f, d, rng.getrandbits(32))) * (size // 24)
        members.append((f"dir{d}/sub{f % 4}/file{f}.txt", data))
members.append(("dir0/again.txt", members[0][1]))
with tarfile.open(f"{work}/fixed.tar", "w", format=tarfile.GNU_FORMAT) as tar:
    for name, data in members:
        info = tarfile.TarInfo(name); info.size = len(data); info.mtime = 1_600_000_000; info.mode = 0o640
        tar.addfile(info, io.BytesIO(data))
    link = tarfile.TarInfo("dir0/link"); link.type = tarfile.SYMTYPE; link.linkname = "again.txt"; link.mtime = 1_600_000_000
    tar.addfile(link)
with zipfile.ZipFile(f"{work}/fixed.zip", "w") as z:
    for i, (name, data) in enumerate(members):
        info = zipfile.ZipInfo(name, (2020, 9, 13, 12, 26, 40))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, data)
PY

status=0
for mode in --one-file --two-files --multiple-files; do
  for compression in none lz4 lzma zstd; do
    for program in tar2kiv zip2kiv; do
      input="$work/fixed.tar"; [ "$program" = zip2kiv ] && input="$work/fixed.zip"
      for side in old new; do
        build=$old; [ "$side" = new ] && build=$new
        mkdir -p "$work/$side"; rm -f "$work/$side"/*
        taskset -c 0,1 env LD_PRELOAD="$work/fixed_uuid.so" \
          "$build/$program/$program" "$input" -o "$work/$side/a.kiv" -c "$compression" "$mode" >/dev/null
      done
      for file in "$work/old"/*; do
        if ! cmp -s "$file" "$work/new/$(basename "$file")"; then
          echo "DIFFERENT: $program $mode -c $compression: $(basename "$file")"; status=1
        fi
      done
      [ "$(ls "$work/old" | wc -l)" = "$(ls "$work/new" | wc -l)" ] || { echo "DIFFERENT file sets: $program $mode"; status=1; }
    done
  done
done
[ $status = 0 ] && echo "same bytes: every program, compression and concat mode"
exit $status
