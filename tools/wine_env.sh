# Sourced by the scripts that run the Windows builds under Wine: a quiet
# Wine, a prefix of the build's own (WINEPREFIX must be absolute), and
# wine_loader WIDTH naming the loader for 32- or 64-bit programs.
# usage: . tools/wine_env.sh BUILD_DIR
export WINEDEBUG=-all
export WINEPREFIX="${KELVO_WINEPREFIX:-$(cd "$1" && pwd)/wineprefix}"

wine_loader() {
    if [ "$1" = 64 ]; then
        command -v wine64 || echo /usr/lib/wine/wine64
    else
        echo wine
    fi
}
