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

ZANDREL_BUILD_PACKAGES=(g++ make cmake ninja-build pkg-config libsdl2-dev libx11-dev libpng-dev libgif-dev
    libwayland-dev wayland-protocols libxkbcommon-dev)
# What ./scripts/run needs besides the build: xdpyinfo, to see whether a display answers.
ZANDREL_RUN_PACKAGES=(x11-utils)
ZANDREL_TEST_PACKAGES=(libgtest-dev xvfb xdotool x11-apps imagemagick clang libclang-rt-dev
    procps python3 python3-pil x11-utils xscreensaver xsecurelock xprintidle util-linux
    sway grim wtype swayidle)
# The package command's tools, and the checks of what it makes.
ZANDREL_PACKAGE_PACKAGES=(dpkg-dev file)
ZANDREL_PACKAGE_TEST_PACKAGES=(lintian debootstrap desktop-file-utils man-db)
# The web page: emscripten builds it, node runs the scripted run built for it, and the tests
# drive Debian's chromium through playwright-core from npm.
ZANDREL_WEB_PACKAGES=(emscripten cmake ninja-build python3)
ZANDREL_WEB_TEST_PACKAGES=(chromium)
command -v node >/dev/null 2>&1 || ZANDREL_WEB_PACKAGES+=(nodejs)
command -v npm >/dev/null 2>&1 || ZANDREL_WEB_TEST_PACKAGES+=(npm)
# The benchmarks: Google Benchmark, the X tools, and the desktop hacks the window's CPU is
# compared with.
ZANDREL_BENCH_PACKAGES=(libbenchmark-dev xvfb xdotool x11-utils xscreensaver-data
    xscreensaver-data-extra sway util-linux)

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

# Builds the WebAssembly side into the given folder: the page in site/ and zandrel.js, the
# scripted run for node. Emscripten needs node's acorn, which Debian keeps in /usr/share/nodejs,
# and it passes CMake a test emulator flag that today's node refuses.
zandrel_web_build() {
    local dir=$1
    export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
    emcmake cmake -S "$ZANDREL_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" >&2 || exit 1
    cmake --build "$dir" -j 4 >&2 || exit 1
}

# playwright-core from npm in the given folder (its node_modules), once; never a browser of
# its own: the pages run in Debian's chromium. A version that still runs on Debian's node 18.
ZANDREL_PLAYWRIGHT_VERSION=1.56.1
zandrel_playwright() {
    local dir=$1
    [ -f "$dir/node_modules/playwright-core/package.json" ] &&
        grep -q "\"version\": \"$ZANDREL_PLAYWRIGHT_VERSION\"" \
            "$dir/node_modules/playwright-core/package.json" && return 0
    mkdir -p "$dir"
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --prefix "$dir" --no-audit --no-fund \
        --no-save --loglevel=error "playwright-core@$ZANDREL_PLAYWRIGHT_VERSION" >&2
}
