#!/usr/bin/env bash
# Installs the build to a temporary prefix and builds two hosts against the
# install, as a user of the library would: a C host with pkg-config and a C++
# host with find_package(markers). Then copies the installed tree elsewhere
# and builds the C host again from there (the pkg-config file must follow).
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MARKERS_UI=headless
example=$source/examples/adder_check.mkr

cmake --install "$build" --prefix "$work/prefix" >/dev/null

c_host() { # prefix output
    local pc
    pc=$(find "$1" -name markers.pc -path '*pkgconfig*' | head -n 1)
    local flags
    flags=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs markers)
    local libdir
    libdir=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --variable=libdir markers)
    # shellcheck disable=SC2086
    cc -o "$2" "$source/tests/c_host_test.c" $flags -Wl,-rpath,"$libdir"
    "$2" "$example" >"$work/c_host.out" 2>&1 || { cat "$work/c_host.out"; exit 1; }
}

c_host "$work/prefix" "$work/c_host"
echo "C host with pkg-config: ok"

cmake -S "$source/tests/packaging/cxx_host" -B "$work/cxx" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_BUILD_RPATH="$work/prefix/lib" >/dev/null
cmake --build "$work/cxx" >/dev/null
"$work/cxx/cxx_host" "$example"
echo "C++ host with find_package: ok"

mv "$work/prefix" "$work/moved"
c_host "$work/moved" "$work/c_host_moved"
echo "C host from a moved tree: ok"
echo "install test passed"
