# Sourced by the benchmarks: the program under test from a build directory, and the tools and inputs
# it is compared with, installed from Debian when they are missing.

# built_program BUILD_DIR NAME [FOLDER]: prints the path of the program NAME built in BUILD_DIR, in the
# folder FOLDER (by default named NAME); exits when it is not built.
built_program() {
  local program="$1/${3:-$2}/$2"
  [ -x "$program" ] || { echo "no $program: build $2 first" >&2; exit 1; }
  echo "$program"
}

# install_packages PACKAGE...: exits when they cannot be installed.
install_packages() {
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@" >/dev/null ||
    { echo "cannot install $*: run as root" >&2; exit 1; }
}

# need COMMAND [PACKAGE]: installs PACKAGE (by default named COMMAND) when COMMAND is missing.
need() {
  command -v "$1" >/dev/null || install_packages "${2:-$1}"
}

# want COMMAND [PACKAGE]: as need, but carries on without COMMAND when it cannot be installed.
want() {
  command -v "$1" >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${2:-$1}" >/dev/null 2>&1 || true
}

# linux_source: prints the path of Debian's Linux 6.1 source tarball, installing it when it is missing.
linux_source() {
  local tarball=/usr/src/linux-source-6.1.tar.xz
  [ -f "$tarball" ] || install_packages linux-source-6.1
  echo "$tarball"
}
