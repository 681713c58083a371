# Sourced by the benchmarks: the program under test from a build directory, and the tools it is
# compared with, installed from Debian when they are missing.

# built_program BUILD_DIR NAME: prints the path of the program NAME built in BUILD_DIR; exits when
# it is not built.
built_program() {
  local program="$1/$2/$2"
  [ -x "$program" ] || { echo "no $program: build $2 first" >&2; exit 1; }
  echo "$program"
}

# install_packages PACKAGE...: exits when they cannot be installed.
install_packages() {
  apt-get install -y --no-install-recommends "$@" >/dev/null || { echo "cannot install $*: run as root"; exit 1; }
}

# need COMMAND [PACKAGE]: installs PACKAGE (by default named COMMAND) when COMMAND is missing.
need() {
  command -v "$1" >/dev/null || install_packages "${2:-$1}"
}

# want COMMAND [PACKAGE]: as need, but carries on without COMMAND when it cannot be installed.
want() {
  command -v "$1" >/dev/null || apt-get install -y --no-install-recommends "${2:-$1}" >/dev/null 2>&1 || true
}
