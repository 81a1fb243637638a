# Shared by the run, test and bench commands: bring in the Debian packages and build.
# Sourced, not run.

ZANDREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# A path as the user should read it: relative to the current folder where it lies inside it.
zandrel_shown() {
    case $1 in
        "$PWD"/*) echo "${1#"$PWD"/}" ;;
        *) echo "$1" ;;
    esac
}

# A command that needs root, as the user should type it: as it is for root, with sudo where
# sudo is installed, else through su (a minimal Debian has no sudo).
zandrel_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        echo "$*"
    elif command -v sudo >/dev/null 2>&1; then
        echo "sudo $*"
    else
        echo "su -c '$*'"
    fi
}

# Installs the named Debian packages that are missing: through apt-get as root, with one line
# for what is installed and apt's output in build/packages.log; otherwise prints the one line
# to run and stops.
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
        echo "  $(zandrel_as_root apt-get install -y "${missing[*]}")" >&2
        exit 1
    fi
    local log=$ZANDREL_ROOT/build/packages.log
    mkdir -p "$ZANDREL_ROOT/build"
    echo "Installing ${missing[*]} (log: $(zandrel_shown "$log"))" >&2
    export DEBIAN_FRONTEND=noninteractive
    if ! { apt-get update -qq &&
        apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
    } >"$log" 2>&1; then
        echo "Installing the packages failed; the end of $(zandrel_shown "$log"):" >&2
        tail -n 20 "$log" >&2
        exit 1
    fi
}

ZANDREL_BUILD_PACKAGES=(g++ make cmake ninja-build pkg-config libsdl2-dev libx11-dev libxext-dev libpng-dev libgif-dev
    libwayland-dev wayland-protocols libxkbcommon-dev)
# What ./scripts/run needs besides the build: xdpyinfo, to see whether a display answers.
ZANDREL_RUN_PACKAGES=(x11-utils)
ZANDREL_TEST_PACKAGES=(libgtest-dev xvfb xdotool x11-apps imagemagick clang libclang-rt-dev openbox
    procps python3 python3-pil x11-utils xscreensaver xsecurelock xprintidle util-linux
    sway grim wtype swayidle strace)
# The package command's tools, and the checks of what it makes.
ZANDREL_PACKAGE_PACKAGES=(dpkg-dev file)
ZANDREL_PACKAGE_TEST_PACKAGES=(lintian debootstrap desktop-file-utils man-db)
# The web page: emscripten builds it (binaryen's wasm-dis reads its call graph for asyncify),
# node runs the scripted run built for it, and the tests drive Debian's chromium through
# playwright-core from npm.
ZANDREL_WEB_PACKAGES=(emscripten binaryen cmake ninja-build python3)
ZANDREL_WEB_TEST_PACKAGES=(chromium)
command -v node >/dev/null 2>&1 || ZANDREL_WEB_PACKAGES+=(nodejs)
command -v npm >/dev/null 2>&1 || ZANDREL_WEB_TEST_PACKAGES+=(npm)
# The benchmarks: Google Benchmark, the X tools, and the desktop hacks the window's CPU is
# compared with.
ZANDREL_BENCH_PACKAGES=(libbenchmark-dev xvfb xdotool x11-utils xscreensaver-data
    xscreensaver-data-extra sway util-linux gifsicle)

# Configures and builds into the given folder with any extra CMake arguments.
zandrel_build() {
    local dir=$1
    shift
    cmake -S "$ZANDREL_ROOT" -B "$dir" -G Ninja "$@" >&2 || exit 1
    cmake --build "$dir" >&2 || exit 1
}

# The same with all of the build's output in a log file, which is named on failure: one line
# says that it builds, and a run that has nothing to build prints nothing.
zandrel_build_quietly() {
    local dir=$1
    shift
    mkdir -p "$dir"
    local log="$dir/build.log"
    if cmake -S "$ZANDREL_ROOT" -B "$dir" -G Ninja "$@" >"$log" 2>&1; then
        cmake --build "$dir" -- -n 2>/dev/null | grep -q '^ninja: no work to do' ||
            echo "Building zandrel in $(zandrel_shown "$dir")/ (log: $(zandrel_shown "$log"))" >&2
        cmake --build "$dir" >>"$log" 2>&1 && return 0
    fi
    echo "The build failed; its output is in $(zandrel_shown "$log"):" >&2
    tail -n 20 "$log" >&2
    exit 1
}

# Builds the WebAssembly side into the given folder (of the given source tree, by default this
# one): the page in site/ and zandrel.js, the scripted run for node. Emscripten needs node's
# acorn, which Debian keeps in /usr/share/nodejs, and it passes CMake a test emulator flag that
# today's node refuses.
# Tests that start together (the web test, the conformance table's page) build it once: the
# second waits for the first's lock.
zandrel_web_build() {
    local dir=$1 source=${2:-$ZANDREL_ROOT}
    export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
    mkdir -p "$(dirname "$dir")"
    (
        flock 9
        emcmake cmake -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" >&2 || exit 1
        cmake --build "$dir" -j 4 >&2 || exit 1
    ) 9>"$dir.lock" || exit 1
}

# playwright-core from npm in the given folder (its node_modules), once; never a browser of
# its own: the pages run in Debian's chromium. A version that still runs on Debian's node 18.
# npm reads its settings from the user's home, also where a test has a home of its own.
ZANDREL_PLAYWRIGHT_VERSION=1.56.1
zandrel_playwright() {
    local dir=$1
    mkdir -p "$dir"
    (
        flock 9
        [ -f "$dir/node_modules/playwright-core/package.json" ] &&
            grep -q "\"version\": \"$ZANDREL_PLAYWRIGHT_VERSION\"" \
                "$dir/node_modules/playwright-core/package.json" && exit 0
        HOME=${test_user_home:-$HOME} PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install \
            --prefix "$dir" --no-audit --no-fund --no-save --loglevel=error \
            "playwright-core@$ZANDREL_PLAYWRIGHT_VERSION" >&2
    ) 9>"$dir.lock"
}

# Windows: Debian's mingw-w64 cross compiler, and wine on Xvfb to run what it makes.
ZANDREL_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 cmake
    ninja-build dpkg-dev xz-utils bzip2 zip icoutils)
ZANDREL_WINDOWS_TEST_PACKAGES=(wine wine64 xvfb xdotool x11-apps imagemagick python3-pil unzip)

# The machine's own Debian mirrors for SUITE (and its -updates and -security), as deb-src
# lines: the archives its apt sources name for the main component, in either format
# (one-line .list files, deb822 .sources), with their keys.
zandrel_debian_source_lines() {
    local suite=$1 list parts f
    eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
    {
        for f in "$list" "$parts"*.list; do
            [ -f "$f" ] || continue
            # deb [options] URI SUITE COMPONENT...
            sed -e 's/#.*//' "$f" | awk -v suite="$suite" '
                $1 == "deb" || $1 == "deb-src" {
                    options = ""; at = 2
                    if ($2 ~ /^\[/) {
                        while ($at !~ /\]$/ && at < NF) { options = options " " $at; at++ }
                        options = options " " $at; at++
                    }
                    uri = $at; dist = $(at + 1); main = 0
                    for (i = at + 2; i <= NF; i++) if ($i == "main") main = 1
                    if (main && (dist == suite || dist == suite "-updates" ||
                                 dist == suite "-security"))
                        print "deb-src" options " " uri " " dist " main"
                }'
        done
        for f in "$parts"*.sources; do
            [ -f "$f" ] || continue
            # Paragraphs of "Field: value" lines; lines that go on a field start with a blank.
            awk -v suite="$suite" '
                function flush(   n, m, dists, mirrors, i, j, options) {
                    if (types ~ /(^| )deb(-src)?( |$)/ && enabled != "no" && components ~ /(^| )main( |$)/) {
                        options = signed != "" ? " [signed-by=" signed "]" : ""
                        n = split(suites, dists, " ")
                        m = split(uris, mirrors, " ")
                        for (i = 1; i <= n; i++)
                            if (dists[i] == suite || dists[i] == suite "-updates" ||
                                dists[i] == suite "-security")
                                for (j = 1; j <= m; j++)
                                    print "deb-src" options " " mirrors[j] " " dists[i] " main"
                    }
                    types = uris = suites = components = signed = enabled = ""
                }
                /^[ \t]*#/ { next }
                /^[ \t]*$/ { flush(); next }
                /^[ \t]/ { next }
                {
                    field = tolower($1); sub(/:$/, "", field); value = $0
                    sub(/^[^:]*:[ \t]*/, "", value)
                    if (field == "types") types = value
                    else if (field == "uris") uris = value
                    else if (field == "suites") suites = value
                    else if (field == "components") components = value
                    else if (field == "signed-by" && value ~ /^\//) signed = value
                    else if (field == "enabled") enabled = tolower(value)
                }
                END { flush() }' "$f"
        done
    } | awk '!seen[$0]++'
}

# zlib, libpng and giflib for mingw-w64, from Debian's own source packages (the same versions
# the Linux build links, so that snapshots and recordings come out byte for byte the same),
# built static into DIR/prefix, once. They come from the mirrors the machine's own apt
# sources name (behind the proxy its apt configuration names, if any); apt-get reads a
# source list made of them in DIR and keeps its lists there, leaving the machine's own
# configuration alone.
zandrel_windows_deps() {
    local dir=$1
    local prefix=$dir/prefix
    [ -f "$prefix/.built" ] && return 0
    mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/src" "$prefix/lib" \
        "$prefix/include"
    local suite
    suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    zandrel_debian_source_lines "$suite" >"$dir/apt/sources.list"
    if [ ! -s "$dir/apt/sources.list" ]; then
        echo "the machine's apt sources name no Debian archive of $suite main to take the" \
            "Windows libraries' sources from" >&2
        exit 1
    fi
    local apt=(apt-get -q -o Dir::Etc::SourceList="$dir/apt/sources.list"
        -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists="$dir/apt/lists"
        -o Dir::Cache="$dir/apt/cache" -o APT::Sandbox::User=root)
    "${apt[@]}" update >&2 || { echo "apt-get update of the source list failed" >&2; exit 1; }
    # The versions the Linux build links where the mirrors still have them, else their newest.
    local pair package version
    for pair in zlib:zlib1g-dev libpng1.6:libpng-dev giflib:libgif-dev; do
        package=${pair%%:*}
        version=$(dpkg-query -W -f='${source:Version}' "${pair#*:}" 2>/dev/null) || version=
        (cd "$dir/src" && { [ -n "$version" ] &&
            "${apt[@]}" source --only-source "$package=$version" >&2 2>/dev/null ||
            "${apt[@]}" source --only-source "$package" >&2; }) ||
            { echo "apt-get source $package failed" >&2; exit 1; }
    done
    local cc=x86_64-w64-mingw32-gcc-posix ar=x86_64-w64-mingw32-ar
    local flags=(-O2 -g0)
    local zlib png gif
    zlib=$(echo "$dir"/src/zlib-*/)
    png=$(echo "$dir"/src/libpng1.6-*/)
    gif=$(echo "$dir"/src/giflib-*/)
    (
        set -e
        mkdir -p "$dir/obj/zlib" "$dir/obj/png" "$dir/obj/gif"
        cd "$dir/obj/zlib"
        for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
            inflate inftrees trees uncompr zutil; do
            "$cc" "${flags[@]}" -c "$zlib/$c.c" -o "$c.o"
        done
        "$ar" rcs "$prefix/lib/libz.a" ./*.o
        cp "$zlib/zlib.h" "$zlib/zconf.h" "$prefix/include/"
        cd "$dir/obj/png"
        cp "$png/scripts/pnglibconf.h.prebuilt" "$prefix/include/pnglibconf.h"
        for c in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset \
            pngtrans pngwio pngwrite pngwtran pngwutil; do
            "$cc" "${flags[@]}" -I"$prefix/include" -c "$png/$c.c" -o "$c.o"
        done
        "$ar" rcs "$prefix/lib/libpng16.a" ./*.o
        cp "$png/png.h" "$png/pngconf.h" "$prefix/include/"
        cd "$dir/obj/gif"
        for c in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray \
            quantize; do
            "$cc" "${flags[@]}" -c "$gif/$c.c" -o "$c.o"
        done
        "$ar" rcs "$prefix/lib/libgif.a" ./*.o
        cp "$gif/gif_lib.h" "$prefix/include/"
    ) >"$dir/build.log" 2>&1 || {
        echo "building the Windows libraries failed; see $dir/build.log" >&2
        tail -n 20 "$dir/build.log" >&2
        exit 1
    }
    touch "$prefix/.built"
}

# The Windows build in DIR (its libraries in DIR/deps), with any extra CMake arguments.
zandrel_windows_build() {
    local dir=$1
    shift
    zandrel_windows_deps "$dir/deps"
    zandrel_build "$dir" -DCMAKE_TOOLCHAIN_FILE="$ZANDREL_ROOT/cmake/mingw-w64.cmake" \
        -DZANDREL_WINDOWS_DEPS="$dir/deps/prefix" "$@"
}

# The Windows zip in DIR and its name on standard output: a Release build with the icon,
# drawn as the Linux icons are by a small native build of the picture and the icon scaler,
# the programs stripped, and the documents beside them.
zandrel_windows_package() {
    local dir=$1
    shift
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    local tools=$dir/native icons=$dir/icon size
    zandrel_build_quietly "$tools" -DZANDREL_WINDOW=OFF -DZANDREL_WAYLAND=OFF \
        -DZANDREL_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
    mkdir -p "$icons"
    (cd "$icons" && "$tools/zandrel" --headless --script "$ZANDREL_ROOT/packaging/icon.script" \
        >/dev/null) || { echo "drawing the icon's picture failed" >&2; exit 1; }
    for size in 16 32 48 256; do
        "$tools/zandrel_icon" "$icons/icon.png" "$size" "$icons/zandrel-$size.png" >&2 || exit 1
    done
    # The large one as PNG inside the icon, as Windows reads it since Vista.
    icotool -c -o "$icons/zandrel.ico" "$icons/zandrel-16.png" "$icons/zandrel-32.png" \
        "$icons/zandrel-48.png" --raw="$icons/zandrel-256.png" >&2 ||
        { echo "icotool failed" >&2; exit 1; }
    zandrel_windows_build "$dir" -DCMAKE_BUILD_TYPE=Release -DZANDREL_ICON="$icons/zandrel.ico" "$@"
    local version
    version=$(sed -n 's/^project(zandrel VERSION \([0-9.]*\).*/\1/p' "$ZANDREL_ROOT/CMakeLists.txt")
    local name=zandrel-$version-windows-x86_64
    local stage=$dir/zip/$name
    rm -rf "$dir/zip" "$dir/$name.zip"
    mkdir -p "$stage"
    # The time of the commit stands for the time of the build: in the programs' headers, which
    # strip writes anew (from SOURCE_DATE_EPOCH, where set), and in the zip.
    local epoch=${SOURCE_DATE_EPOCH:-}
    [ -n "$epoch" ] || epoch=$(git -C "$ZANDREL_ROOT" log -1 --format=%ct 2>/dev/null) || epoch=
    [ -n "$epoch" ] || epoch=315532800  # 1980-01-01, the first time a zip can hold
    SOURCE_DATE_EPOCH=$epoch x86_64-w64-mingw32-strip -o "$stage/zandrel.scr" "$dir/zandrel.scr" &&
        SOURCE_DATE_EPOCH=$epoch x86_64-w64-mingw32-strip -o "$stage/zandrel.exe" \
            "$dir/zandrel.exe" || exit 1
    # Text files with the line ends Notepad shows.
    sed 's/$/\r/' "$ZANDREL_ROOT/README.md" >"$stage/README.txt"
    sed 's/$/\r/' "$ZANDREL_ROOT/LICENSE" >"$stage/LICENSE.txt"
    sed 's/$/\r/' "$ZANDREL_ROOT/packaging/windows/INSTALL.txt" >"$stage/INSTALL.txt"
    # The same zip from every build of one commit: each entry's time the commit's (or
    # SOURCE_DATE_EPOCH's), in UTC, its mode fixed, the entries in one order, no extra fields.
    chmod 755 "$stage" "$stage"/*.exe "$stage"/*.scr && chmod 644 "$stage"/*.txt &&
        touch -h -d "@$epoch" "$stage" "$stage"/* || exit 1
    (cd "$dir/zip" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$dir/$name.zip") ||
        { echo "zip failed" >&2; exit 1; }
    echo "$dir/$name.zip"
}
