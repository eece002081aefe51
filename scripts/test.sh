#!/bin/sh
# Builds both configurations (see build.sh) and runs every test in each.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
jobs=${KV_JOBS:-$(nproc)}
status=0
for config in i386 x86_64-asan; do
  echo "=== tests: $config"
  ctest --test-dir "build/$config" --output-on-failure -j "$jobs" || status=1
done
exit $status
