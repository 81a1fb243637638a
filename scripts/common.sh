# Shared by the run, test and bench commands: bring in the Debian packages and build.
# Sourced, not run.

ZANDREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Installs the named Debian packages that are missing: through apt-get as root, otherwise
# prints the one line to run and stops.
zandrel_need_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "zandrel needs these Debian packages; install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]} ..." >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >&2 || { echo "apt-get update failed" >&2; exit 1; }
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 ||
        { echo "apt-get install failed" >&2; exit 1; }
}

ZANDREL_BUILD_PACKAGES=(g++ make cmake ninja-build pkg-config libsdl2-dev libpng-dev)
ZANDREL_TEST_PACKAGES=(libgtest-dev xvfb xdotool x11-apps imagemagick clang libclang-rt-dev
    procps python3)
# The benchmarks: Google Benchmark, the X tools, and the desktop hacks the window's CPU is
# compared with.
ZANDREL_BENCH_PACKAGES=(libbenchmark-dev xvfb xdotool x11-utils xscreensaver-data
    xscreensaver-data-extra)

# Configures and builds into the given folder with any extra CMake arguments.
zandrel_build() {
    local dir=$1
    shift
    cmake -S "$ZANDREL_ROOT" -B "$dir" -G Ninja "$@" >&2 || exit 1
    cmake --build "$dir" >&2 || exit 1
}
