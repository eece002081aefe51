#!/bin/sh
# Installs the Debian packages the build needs (scripts/packages.sh, when
# missing) and builds both configurations: build/i386 (the product, -m32,
# optimised, with the kv418t-print command) and build/x86_64-asan (native,
# AddressSanitizer and UndefinedBehaviorSanitizer, for the tests), and the
# libFuzzer targets in build/fuzz (clang, the same sanitizers).
set -eu
cd "$(dirname "$0")/.."

sh scripts/packages.sh

jobs=${KV_JOBS:-$(nproc)}
cmake -S . -B build/i386 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386.cmake
cmake --build build/i386 -j "$jobs"
cmake -S . -B build/x86_64-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE=ON
cmake --build build/x86_64-asan -j "$jobs"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON
cmake --build build/fuzz -j "$jobs" --target fuzz_targets
