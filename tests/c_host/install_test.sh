#!/bin/sh
# Installs the build tree into a fresh prefix and uses it as a print filter
# author would: the SONAME link and header are there, a C host compiled as
# C99 and C11 against the installed header links through pkg-config and
# prints a page, and the installed command finds its resource library from
# the prefix without a library path.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR C_COMPILER LIBDIR [C flags...]
set -eu
build=$1
src=$2
cc=$3
libdir=$4
shift 4

work=$build/install-test
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log"

test -f "$prefix/$libdir/libkv418t.so.0" || { echo "no libkv418t.so.0"; exit 1; }
[ "$(readlink "$prefix/$libdir/libkv418t.so")" = libkv418t.so.0 ] || { echo "no SONAME link"; exit 1; }
test -f "$prefix/include/libkv418t.h" || { echo "no header"; exit 1; }

export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
cflags=$(pkg-config --cflags kv418t)
libs=$(pkg-config --libs kv418t)
for std in c99 c11; do
  # shellcheck disable=SC2086
  "$cc" -std=$std -pedantic-errors -Wall -Wextra -Werror "$@" $cflags \
    "$src/tests/c_host/print_page.c" $libs -o "$work/print_page_$std"
done
for std in c99 c11; do
  LD_LIBRARY_PATH="$prefix/$libdir:$prefix/$libdir/kv418t" "$work/print_page_$std" "$work/page_$std.prn"
done

if [ -e "$prefix/bin/kv418t-print" ]; then
  env -u LD_LIBRARY_PATH "$prefix/bin/kv418t-print" --verbose --chart \
    --paper-width 300 --paper-length 300 -o "$work/chart.prn" 2> "$work/chart.err" ||
    { cat "$work/chart.err"; exit 1; }
  expected=$(cd "$prefix/$libdir/kv418t" && pwd -P)
  grep -q -F "resource libraries from $expected" "$work/chart.err" ||
    { echo "the installed command did not use the installed stand-in:"; cat "$work/chart.err"; exit 1; }
  test -s "$work/chart.prn"
fi
echo "install test passed"
