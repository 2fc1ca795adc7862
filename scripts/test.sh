#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, builds with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, then
# builds the concurrency tests with ThreadSanitizer and runs them, then
# builds the libFuzzer targets with clang and runs each one briefly from its
# committed seeds, then runs the framework's own service with the driver in a
# plain build (the service does not start with a sanitizer runtime in it).
#   scripts/test.sh            all four runs
#   scripts/test.sh --asan     only the AddressSanitizer/UBSan run
#   scripts/test.sh --tsan     only the ThreadSanitizer run
#   scripts/test.sh --fuzz     only the short fuzz run (longer runs: scripts/fuzz.sh)
#   scripts/test.sh --service  only the service run
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-all}
jobs=$(nproc)

"$top/scripts/install-deps.sh"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0

if [ "$mode" = all ] || [ "$mode" = --asan ]; then
  cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug \
    -DCOSAPI_WERROR=ON -DCOSAPI_SANITIZE=address,undefined >/dev/null
  cmake --build "$top/build-asan" -j"$jobs"
  (cd "$top/build-asan" && ctest --output-on-failure -j"$jobs") || status=1
fi

if [ "$mode" = all ] || [ "$mode" = --tsan ]; then
  cmake -S "$top" -B "$top/build-tsan" -DCMAKE_BUILD_TYPE=Debug \
    -DCOSAPI_WERROR=ON -DCOSAPI_SANITIZE=thread -DCOSAPI_TSAN_ONLY=ON >/dev/null
  cmake --build "$top/build-tsan" -j"$jobs"
  (cd "$top/build-tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
     ctest --output-on-failure -j"$jobs" -L concurrency) || status=1
fi

if [ "$mode" = all ] || [ "$mode" = --fuzz ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -DCMAKE_BUILD_TYPE=Debug \
    -DCOSAPI_WERROR=ON -DCOSAPI_FUZZ=ON -DCOSAPI_BUILD_TESTS=OFF >/dev/null
  cmake --build "$top/build-fuzz" -j"$jobs"
  (cd "$top/build-fuzz" && ctest --output-on-failure -j"$jobs" -L fuzz) || status=1
fi

if [ "$mode" = all ] || [ "$mode" = --service ]; then
  cmake -S "$top" -B "$top/build-service" -DCMAKE_BUILD_TYPE=Debug \
    -DCOSAPI_WERROR=ON >/dev/null
  cmake --build "$top/build-service" -j"$jobs" \
    --target korvenith_tq38wn kvbio_stub_driver kvbio_module_host
  (cd "$top/build-service" && ctest --output-on-failure -L service) || status=1
fi

exit $status
