# Shared by the Windows tests: the robustness library's scratch folder, failures and X
# display, and wine with its prefix in the Windows build folder, made once (wineboot -i) and
# kept. Sourced, not run; the caller sets bin (the Windows build folder's zandrel.exe), native
# (the native build folder) and src first.
source "$src/tests/robust/lib.sh"

need_tools wine wineserver Xvfb xdotool xwd convert python3
windows_build=$(dirname "$bin")
scr="$windows_build/zandrel.scr"
export WINEPREFIX="$windows_build/wine"
export WINEDEBUG=-all
# No .NET or browser engine: the first start would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

# A fresh prefix is made under a lock, so that tests started together share one.
wine_prefix() {
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.zandrel-ready" ]; then
            rm -rf "$WINEPREFIX"
            env -u DISPLAY wineboot -i >"$windows_build/wineboot.log" 2>&1 || exit 1
            wineserver -w
            touch "$WINEPREFIX/.zandrel-ready"
        fi
    ) 9>"$windows_build/wine.lock" || fail "wineboot -i failed; see $windows_build/wineboot.log"
}

# The user's application data folder inside the prefix, as a path here.
appdata_dir() {
    local user
    user=$(id -un)
    echo "$WINEPREFIX/drive_c/users/$user/AppData/Roaming"
}

# Ends this prefix's wine server (and with it every program of the prefix) on the way out.
windows_cleanup() {
    WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null
    robust_cleanup
}
trap windows_cleanup EXIT

wine_prefix
