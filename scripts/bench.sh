#!/usr/bin/env bash
# Builds the benchmarks (Release, no sanitizers) into build-bench/ and runs
# every one of them under umockdev-wrapper, which the emulated USB devices
# need. Extra arguments go to each benchmark binary, e.g.
#   scripts/bench.sh --benchmark_filter=usb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${COSAPI_BENCH_BUILD:-$top/build-bench}

"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOSAPI_BUILD_BENCH=ON >/dev/null
targets=()
for src in "$top"/bench/*.cpp; do
  targets+=("$(basename "$src" .cpp)")
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" DetectorBench DescriptorBench

status=0
for name in "${targets[@]}"; do
  echo "== $name"
  umockdev-wrapper "$build/bench/$name" "$@" || status=1
done
# The image detectors, trained tables beside the stand-ins, on held-out
# labelled generated images of both sensor types.
echo "== DetectorBench"
"$build/bench/detectors/DetectorBench" "$@" || status=1
# The learned descriptor, trained table beside the stand-in, on held-out
# corresponding patches of generated impression pairs.
echo "== DescriptorBench"
"$build/bench/descriptor/DescriptorBench" "$@" || status=1
# The matcher's accuracy on generated fingerprints beside the OpenCV peers
# (minutes; BENCH_ACCURACY=0 skips it, FINGERS=20 makes it quicker).
if [ "${BENCH_ACCURACY:-1}" != 0 ]; then
  COSAPI_BENCH_BUILD=$build "$top/scripts/bench-accuracy.sh" || status=1
fi
exit $status
