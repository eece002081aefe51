#!/bin/sh
# Installs the Debian packages the build needs (when missing) and builds both
# configurations: build/i386 (the product, -m32) and build/x86_64-asan
# (native, AddressSanitizer and UndefinedBehaviorSanitizer), and the libFuzzer
# targets in build/fuzz (clang, the same sanitizers).
set -eu
cd "$(dirname "$0")/.."

packages="cmake ninja-build g++-multilib googletest libtool libltdl-dev libpng-dev libjpeg62-turbo-dev libexif-dev liblcms2-dev help2man pkg-config clang libclang-rt-dev"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  as_root=""
  [ "$(id -u)" = 0 ] || as_root=sudo
  echo "Installing:$missing"
  $as_root apt-get update
  DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y --no-install-recommends $missing
fi

jobs=${KV_JOBS:-$(nproc)}
cmake -S . -B build/i386 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386.cmake
cmake --build build/i386 -j "$jobs"
cmake -S . -B build/x86_64-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE=ON
cmake --build build/x86_64-asan -j "$jobs"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON
cmake --build build/fuzz -j "$jobs" --target fuzz_targets
