#!/usr/bin/env bash
# `cmake --install` puts every program, man page and completion where Debian keeps them.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
for f in bin/tar2kiv bin/zip2kiv sbin/mount.fuse.kiv share/man/man1/tar2kiv.1 share/man/man1/zip2kiv.1 \
         share/man/man8/mount.fuse.kiv.8 share/bash-completion/completions/tar2kiv \
         share/zsh/vendor-completions/_zip2kiv share/fish/vendor_completions.d/tar2kiv.fish; do
  [ -s "$root/usr/$f" ] || { echo "missing: /usr/$f"; exit 1; }
done
"$root/usr/bin/tar2kiv" -V | grep -q '^tar2kiv '
