#!/bin/sh
# Checks the shared library: its defined dynamic symbols are only the names of
# the version script (and libltdl's lt_ names), lt_dlopen is among them, it has
# no text relocations, and on i386 it is a 32-bit ELF with SONAME libkv418t.so.0.
set -eu
lib=$1
map=$2
pointer_size=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

allowed=$(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\);.*/\1/p' "$map")
defined=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort -u)

bad=""
for sym in $defined; do
  case "$sym" in
    lt_*) continue ;;
  esac
  echo "$allowed" | grep -qx "$sym" || bad="$bad $sym"
done
[ -z "$bad" ] || fail "symbols exported that the version script does not list:$bad"

echo "$defined" | grep -qx lt_dlopen || fail "lt_dlopen is not exported"

readelf -d "$lib" | grep -q 'TEXTREL' && fail "the library has text relocations"
readelf -d "$lib" | grep -q 'Library soname: \[libkv418t.so.0\]' || fail "SONAME is not libkv418t.so.0"

if [ "$pointer_size" = 4 ]; then
  readelf -h "$lib" | grep -q 'Class:[[:space:]]*ELF32' || fail "not a 32-bit ELF"
  readelf -h "$lib" | grep -q 'Machine:[[:space:]]*Intel 80386' || fail "not an Intel 80386 object"
fi
echo "exported symbols: $(echo "$defined" | wc -l) names, all allowed"
