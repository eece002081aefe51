#!/bin/sh
# Replays every committed seed and regression input of each fuzz target, then
# fuzzes each target for a short bounded time from its seeds. Any report of
# the sanitizers or of libFuzzer (crash, leak, timeout, out-of-memory) fails.
#   tests/fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET]
set -u
build=$1
seconds=${2:-${KV_FUZZ_SECONDS:-15}}
here=$(cd "$(dirname "$0")" && pwd)
bin="$build/tests/fuzz"
# Inputs the short runs find, and what libFuzzer reports, stay inside the
# build folder: a report is kept there for replay, never in the source tree.
work="$build/fuzz-work"
rm -rf "$work"
mkdir -p "$work"

export LD_LIBRARY_PATH="$build/standin"
export ASAN_OPTIONS="fast_unwind_on_malloc=0:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
limits="-timeout=60 -rss_limit_mb=2560 -malloc_limit_mb=2560"

status=0
for target in fuzz_libprt fuzz_job fuzz_resource fuzz_engines fuzz_weave; do
  seeds="$here/corpus/$target"
  regressions="$here/regressions/$target"
  inputs=""
  for d in "$seeds" "$regressions"; do
    [ -d "$d" ] && [ -n "$(ls -A "$d")" ] && inputs="$inputs $d"
  done
  log="$work/$target.log"
  if [ -n "$inputs" ]; then
    # shellcheck disable=SC2086
    if ! "$bin/$target" $limits -runs=0 -artifact_prefix="$work/$target-" $inputs >"$log" 2>&1; then
      echo "FAIL $target: a committed input is reported"; tail -40 "$log"; status=1; continue
    fi
  fi
  mkdir -p "$work/$target"
  # shellcheck disable=SC2086
  if "$bin/$target" $limits -max_total_time="$seconds" -max_len=4096 \
      -artifact_prefix="$work/$target-" "$work/$target" $inputs >"$log" 2>&1; then
    echo "ok   $target: $(grep -o 'Done [0-9]* runs' "$log" | tail -1) in ${seconds}s"
  else
    echo "FAIL $target: the short run found a fault"; tail -60 "$log"
    for a in "$work/$target"-*; do
      [ -f "$a" ] && echo "input (hex): $(od -An -tx1 -v "$a" | tr -d ' \n' | cut -c1-2000)"
    done
    status=1
  fi
done
exit $status
