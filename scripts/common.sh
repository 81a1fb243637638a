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
    apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" >&2 ||
        { echo "apt-get install failed" >&2; exit 1; }
}

ZANDREL_BUILD_PACKAGES=(g++ make cmake ninja-build pkg-config libsdl2-dev libpng-dev libgif-dev)
# What ./scripts/run needs besides the build: xdpyinfo, to see whether a display answers.
ZANDREL_RUN_PACKAGES=(x11-utils)
ZANDREL_TEST_PACKAGES=(libgtest-dev xvfb xdotool x11-apps imagemagick clang libclang-rt-dev
    procps python3 python3-pil)
# The package command's tools, and the checks of what it makes.
ZANDREL_PACKAGE_PACKAGES=(dpkg-dev file)
ZANDREL_PACKAGE_TEST_PACKAGES=(lintian debootstrap desktop-file-utils man-db)

# Configures and builds into the given folder with any extra CMake arguments.
zandrel_build() {
    local dir=$1
    shift
    cmake -S "$ZANDREL_ROOT" -B "$dir" -G Ninja "$@" >&2 || exit 1
    cmake --build "$dir" >&2 || exit 1
}

# The same with all of the build's output in a log file, which is named on failure: a run
# that has nothing to build prints nothing.
zandrel_build_quietly() {
    local dir=$1
    shift
    mkdir -p "$dir"
    local log="$dir/build.log"
    if ! { cmake -S "$ZANDREL_ROOT" -B "$dir" -G Ninja "$@" && cmake --build "$dir"; } >"$log" 2>&1; then
        echo "The build failed; its output is in $log:" >&2
        tail -n 20 "$log" >&2
        exit 1
    fi
}
