#!/bin/sh
# Installs a configuration into a fresh prefix and uses it as a print filter
# author would.
#
# A product configuration: every file lands in the multiarch folder of its
# architecture, the library and the command are of that architecture and
# free of sanitizers, a C host compiled as C99 and C11 against the installed
# header links through pkg-config and prints a page, the README's filter
# build line works as written, and the installed command finds its resource
# library from the prefix without a library path.
#
# A test configuration (sanitizers) refuses to install and leaves the prefix
# empty, so it can never replace an installed product library; its C host is
# compiled against the build tree instead.
#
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

fail() {
  echo "$*"
  exit 1
}
cached_on() { grep -q "^$1:BOOL=ON\$" "$build/CMakeCache.txt"; }

# Builds the C host as C99 and C11 with the given include and library flags
# and prints a page with each.
c_host() {
  cflags=$1
  libs=$2
  run_path=$3
  for std in c99 c11; do
    # shellcheck disable=SC2086
    "$cc" -std=$std -pedantic-errors -Wall -Wextra -Werror $c_flags $cflags \
      "$src/tests/c_host/print_page.c" $libs -o "$work/print_page_$std"
    LD_LIBRARY_PATH="$run_path" "$work/print_page_$std" "$work/page_$std.prn"
  done
}
c_flags="$*"

if cached_on KV_SANITIZE; then
  if cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1; then
    fail "a sanitizer configuration installed into $prefix"
  fi
  grep -q "installs nothing" "$work/install.log" ||
    { cat "$work/install.log"; fail "no refusal message"; }
  left=$(find "$prefix" ! -type d 2> /dev/null || true)
  [ -z "$left" ] || fail "a refused install left files: $left"
  c_host "-I$src/api" "-L$build -lkv418t" "$build:$build/standin"
  echo "install test passed (test configuration: refused)"
  exit 0
fi

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
lib=$prefix/$libdir

# The architecture that belongs in this multiarch folder, as readelf names it.
case $libdir in
  lib/i386-linux-gnu) class=ELF32 machine="Intel 80386" ;;
  lib/x86_64-linux-gnu) class=ELF64 machine="Advanced Micro Devices X86-64" ;;
  *) fail "libraries install into $libdir, not into a multiarch folder" ;;
esac
of_this_architecture() {
  header=$(readelf -h "$1")
  echo "$header" | grep -q "Class: *$class\$" || fail "$1 is not $class"
  echo "$header" | grep -q "Machine: *$machine\$" || fail "$1 is not for $machine"
}
without_sanitizers() {
  if readelf -d "$1" | grep NEEDED | grep -q -E "libasan|libubsan"; then
    fail "$1 needs a sanitizer run time"
  fi
}

test -f "$lib/libkv418t.so.0" || fail "no libkv418t.so.0 in $libdir"
[ "$(readlink "$lib/libkv418t.so")" = libkv418t.so.0 ] || fail "no SONAME link"
test -f "$prefix/include/libkv418t.h" || fail "no header"
test -f "$lib/pkgconfig/kv418t.pc" || fail "no kv418t.pc in $libdir/pkgconfig"
for f in "$lib/libkv418t.so.0" "$lib/kv418t/libkv418tR1.so" "$lib/kv418t/libkv418tR2.so"; do
  of_this_architecture "$f"
  without_sanitizers "$f"
done
# Nothing of this architecture outside its multiarch folder.
others=$(find "$prefix/lib" -mindepth 1 -maxdepth 1 ! -path "$lib")
[ -z "$others" ] || fail "installed outside $libdir: $others"

export PKG_CONFIG_PATH="$lib/pkgconfig"
header_version=$(sed -n 's/^#define LIBKV418T_VERSION "\(.*\)"$/\1/p' "$prefix/include/libkv418t.h")
[ "$(pkg-config --modversion kv418t)" = "$header_version" ] ||
  fail "kv418t.pc has version $(pkg-config --modversion kv418t), the header $header_version"
c_host "$(pkg-config --cflags kv418t)" "$(pkg-config --libs kv418t)" "$lib:$lib/kv418t"
unset PKG_CONFIG_PATH

# The README's filter build line, as written for a /usr/local install, run
# for this prefix on a C99 filter.
readme_line=$(grep -E '^    cc .*pkg-config .*kv418t' "$src/README.md" || true)
[ "$(echo "$readme_line" | grep -c .)" = 1 ] || fail "the README has no single filter build line"
line=$(echo "$readme_line" | sed "s|/usr/local|$prefix|g")
cp "$src/tests/c_host/print_page.c" "$work/filter.c"
(cd "$work" && eval "$line") || fail "the README's line failed: $readme_line"
of_this_architecture "$work/filter"
LD_LIBRARY_PATH="$lib:$lib/kv418t" "$work/filter" "$work/filter.prn" ||
  fail "the filter built by the README's line did not print"

if cached_on KV_PRINT_TOOL; then
  command=$prefix/bin/kv418t-print
  test -x "$command" || fail "no bin/kv418t-print"
  of_this_architecture "$command"
  without_sanitizers "$command"
  env -u LD_LIBRARY_PATH "$command" --verbose --chart \
    --paper-width 300 --paper-length 300 -o "$work/chart.prn" 2> "$work/chart.err" ||
    { cat "$work/chart.err"; exit 1; }
  expected=$(cd "$lib/kv418t" && pwd -P)
  grep -q -F "resource libraries from $expected" "$work/chart.err" ||
    { echo "the installed command did not use the installed stand-in:"; cat "$work/chart.err"; exit 1; }
  test -s "$work/chart.prn"
fi
echo "install test passed"
