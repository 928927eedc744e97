#!/bin/sh
# Installs what the build and the tests need from Debian's packages when it
# is missing: as root it installs, otherwise it names the packages and stops.
set -eu

missing=""
need() {  # need PACKAGE TEST...
    pkg=$1; shift
    if ! "$@" >/dev/null 2>&1; then missing="$missing $pkg"; fi
}
has_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

need cmake command -v cmake
need g++ command -v g++
need make command -v make
need binutils command -v objdump
need libgtest-dev has_pkg libgtest-dev
need g++-mingw-w64-i686 command -v i686-w64-mingw32-g++-win32
need g++-mingw-w64-x86-64 command -v x86_64-w64-mingw32-g++-win32
need wine command -v wine
need wine64 has_pkg wine64
need wine32:i386 has_pkg wine32:i386
need mtools command -v mdir
need libbenchmark-dev has_pkg libbenchmark-dev
need clang command -v clang++
need libclang-rt-14-dev has_pkg libclang-rt-14-dev

[ -z "$missing" ] && exit 0

if [ "$(id -u)" != 0 ]; then
    echo "kelvo needs these Debian packages:$missing" >&2
    case "$missing" in *i386*)
        echo "  (32-bit Wine first needs: dpkg --add-architecture i386 && apt-get update)" >&2 ;;
    esac
    echo "install them as root (apt-get install$missing) and run make again." >&2
    exit 1
fi

echo "installing:$missing"
export DEBIAN_FRONTEND=noninteractive
case "$missing" in *i386*)
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
esac
apt-get update -q
apt-get install -y -q $missing
