# Sourced by the benchmarks: sets $linux_tar to the plain Linux 6.1 source tar, made once from
# Debian's linux-source-6.1 package and kept in /var/tmp; KIV_BENCH_TAR names another tar instead.
source "$(dirname "${BASH_SOURCE[0]}")/tools.sh"
linux_tar=${KIV_BENCH_TAR:-}
if [ -z "$linux_tar" ]; then
  source_xz=$(linux_source)
  linux_tar=/var/tmp/kiv-bench-linux/linux.tar
  mkdir -p "$(dirname "$linux_tar")"
  [ -f "$linux_tar" ] || { echo "making $linux_tar"; xz -T0 -dc "$source_xz" >"$linux_tar.part" && mv "$linux_tar.part" "$linux_tar"; }
fi
