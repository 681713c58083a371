#!/usr/bin/env bash
# What an interrupted or refused conversion leaves behind. SIGINT, SIGTERM, SIGHUP and SIGKILL sent 1 s
# into a conversion of the Linux source tar, in each of the three file modes: `ls -A` of the output
# directory must show only what was there before. Then `-o DIR`, `-o .`, `-o input` and `-o` a symlink
# to the input, for both converters: exit status 1 within 0.1 s, the typed path in the message, the
# input unchanged. $1: a Release build directory.
set -euo pipefail
build=$(realpath "${1:?usage: interrupted.sh BUILD_DIR}")
source "$(dirname "$(realpath "$0")")/lib/linux_tar.sh"
tar2kiv=$(built_program "$build" tar2kiv)
zip2kiv=$(built_program "$build" zip2kiv)
tar=$linux_tar

work=$(mktemp -d /var/tmp/interrupted-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

echo "signals 1 s into a conversion of $(basename "$tar"):"
# Job control: without it a script starts background jobs with SIGINT ignored, as a shell must.
set -m
for mode in --one-file --two-files --multiple-files; do
  for sig in INT TERM HUP KILL; do
    out="$work/out"
    rm -rf "$out" && mkdir "$out" && touch "$out/already-here"
    before=$(ls -A "$out")
    "$tar2kiv" "$tar" -o "$out/linux.kiv" $mode >/dev/null 2>&1 &
    pid=$!
    sleep 1
    running=yes
    kill -0 $pid 2>/dev/null || running=no
    kill -s $sig $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    after=$(ls -A "$out")
    verdict=ok
    [ "$after" = "$before" ] || { verdict="LEFT: $(echo "$after" | tr '\n' ' ')"; failures=$((failures + 1)); }
    printf '  %-17s SIG%-5s still running at 1 s: %-3s  ls -A: %s\n' "$mode" "$sig" "$running" "$verdict"
  done
done

set +m
echo "outputs refused before any input is read:"
cd "$work"
cp "$tar" input.tar
mkdir somedir
ln -s input.tar input-link.tar
python3 - <<'PY'
import zipfile
with zipfile.ZipFile("input.zip", "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(2000):
        z.writestr(f"d/f{i}", (b"%d " % i) * 4000)
PY
ln -s input.zip input-link.zip
sum_before=$(cat input.tar input.zip | md5sum)
for conv in tar2kiv zip2kiv; do
  bin=${!conv}
  input=input.${conv:0:3}
  for target in somedir . "$input" "input-link.${conv:0:3}"; do
    start=$(date +%s.%N)
    status=0
    message=$("$bin" "$input" -o "$target" 2>&1 >/dev/null) || status=$?
    end=$(date +%s.%N)
    secs=$(echo "$end - $start" | bc)
    named=no
    case $message in *"\"$target\""* | *"\\\"$target\\\""*) named=yes ;; esac
    verdict=ok
    if [ $status -ne 1 ] || [ $named != yes ] || [ "$(echo "$secs < 0.1" | bc)" != 1 ]; then verdict=FAIL; failures=$((failures + 1)); fi
    printf '  %-7s -o %-15s exit %d in %.3f s, names the typed path: %-3s %s\n' $conv "$target" $status "$secs" $named $verdict
  done
done
[ "$(cat input.tar input.zip | md5sum)" = "$sum_before" ] && echo "  inputs unchanged" || { echo "  INPUT CHANGED"; failures=$((failures + 1)); }
exit $((failures > 0))
