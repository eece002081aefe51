#!/bin/sh
# Builds both configurations and the fuzz targets (see build.sh), runs every
# test in both configurations, then the fuzz targets (tests/fuzz/run.sh).
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
jobs=${KV_JOBS:-$(nproc)}
status=0
for config in i386 x86_64-asan; do
  echo "=== tests: $config"
  ctest --test-dir "build/$config" --output-on-failure -j "$jobs" || status=1
done
echo "=== fuzz targets: replay of seeds and regressions, then a short run of each"
sh tests/fuzz/run.sh build/fuzz "${KV_FUZZ_SECONDS:-15}" || status=1
exit $status
