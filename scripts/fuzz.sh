#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each of them for a
# while, several at a time.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [PARALLEL_JOBS] [TARGET_NAME_PATTERN]
# Defaults: 600 seconds, 2 jobs, every target. Each target starts from its
# committed seeds (tests/fuzz/corpus/<target>) plus what earlier runs found
# (build-fuzz/fuzz-corpus/<target>); crashing inputs land in
# build-fuzz/fuzz-artifacts/, logs in build-fuzz/fuzz-logs/. Exits non-zero
# when any target found a crash.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
jobs=${2:-2}
pattern=${3:-.}
build="$top/build-fuzz"

"$top/scripts/install-deps.sh"

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DCOSAPI_WERROR=ON -DCOSAPI_FUZZ=ON -DCOSAPI_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

mkdir -p "$build/fuzz-corpus" "$build/fuzz-artifacts" "$build/fuzz-logs"

run_one() {
  local name=${1%%:*} rest=${1#*:}
  local seeds=${rest%%:*} max_len=${rest#*:}
  local corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  if "$build/tests/fuzz/$name" -max_total_time="$seconds" -timeout=20 -max_len="$max_len" \
       -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-" \
       "$corpus" "$seeds" >"$build/fuzz-logs/$name.log" 2>&1; then
    echo "ok    $name ($(grep -o 'number_of_executed_units: [0-9]*' "$build/fuzz-logs/$name.log" | grep -o '[0-9]*$') runs)"
  else
    echo "CRASH $name: see $build/fuzz-logs/$name.log"
    return 1
  fi
}
export -f run_one
export build seconds

grep -E "^[^:]*($pattern)[^:]*:" "$build/fuzz-targets.txt" |
  xargs -r -d '\n' -n1 -P"$jobs" bash -c 'run_one "$1"' _
