#!/usr/bin/env bash
# Builds the benchmarks into the plain optimised build/ (shared with the
# demonstration and the service run; no sanitizers) and runs
# every one of them under umockdev-wrapper, which the emulated USB devices
# need. Extra arguments go to each benchmark binary, e.g.
#   scripts/bench.sh --benchmark_filter=usb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${COSAPI_BENCH_BUILD:-$top/build}

"$top/scripts/install-deps.sh"
"$top/scripts/configure-plain.sh" "$build" -DCOSAPI_BUILD_BENCH=ON
targets=()
for src in "$top"/bench/*.cpp; do
  targets+=("$(basename "$src" .cpp)")
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

status=0
for name in "${targets[@]}"; do
  echo "== $name"
  umockdev-wrapper "$build/bench/$name" "$@" || status=1
done
# The matcher's accuracy on generated fingerprints beside the OpenCV peers
# (minutes; BENCH_ACCURACY=0 skips it, FINGERS=20 makes it quicker).
if [ "${BENCH_ACCURACY:-1}" != 0 ]; then
  COSAPI_BENCH_BUILD=$build "$top/scripts/bench-accuracy.sh" || status=1
fi
exit $status
