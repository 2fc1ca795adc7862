#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, then
#  1. builds the library, the tests and the libFuzzer targets with clang,
#     AddressSanitizer and UndefinedBehaviorSanitizer in one tree
#     (build-asan/), runs every test and runs each fuzz target briefly from
#     its committed seeds;
#  2. builds the concurrency tests with gcc's ThreadSanitizer (build-tsan/)
#     and runs them;
#  3. runs the framework's own service with the driver from the plain build
#     (build/, shared with the demonstration and the benchmarks; the service
#     does not start with a sanitizer runtime in it).
#   scripts/test.sh            all of it
#   scripts/test.sh --asan     only the sanitizer tests (no fuzz targets)
#   scripts/test.sh --fuzz     only the short fuzz runs (longer runs: scripts/fuzz.sh)
#   scripts/test.sh --tsan     only the ThreadSanitizer run
#   scripts/test.sh --service  only the service run
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-all}
jobs=$(nproc)
case $mode in
  all | --asan | --fuzz | --tsan | --service) ;;
  *) echo "usage: scripts/test.sh [--asan|--fuzz|--tsan|--service]" >&2; exit 2 ;;
esac

"$top/scripts/install-deps.sh"

# A full run writes about 6 GB of build trees; a full disk shows up only as a
# compiler's "IO failure on output stream", so say it first.
free_mb=$(df -Pm "$top" 2>/dev/null | awk 'NR == 2 { print $4 }') || true
if [ "$mode" = all ] && [ -n "$free_mb" ] && [ "$free_mb" -lt 7000 ]; then
  echo "scripts/test.sh: only ${free_mb} MB free under $top; a full run needs about 6,000 MB" >&2
fi

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
# A tree keeps the generator it was made with.
generator() { [ -e "$1/CMakeCache.txt" ] || echo "${gen[@]}"; }

if [ "$mode" = all ] || [ "$mode" = --asan ] || [ "$mode" = --fuzz ]; then
  # shellcheck disable=SC2046
  CC=clang CXX=clang++ cmake $(generator "$top/build-asan") -S "$top" -B "$top/build-asan" \
    -DCMAKE_BUILD_TYPE=Debug -DCOSAPI_WERROR=ON -DCOSAPI_SANITIZE=address,undefined \
    -DCOSAPI_FUZZ=ON >/dev/null
  cmake --build "$top/build-asan" -j"$jobs"
  case $mode in
    --asan) labels=(-LE fuzz) ;;
    --fuzz) labels=(-L fuzz) ;;
    *) labels=() ;;
  esac
  (cd "$top/build-asan" && ctest --output-on-failure -j"$jobs" "${labels[@]}") || status=1
fi

if [ "$mode" = all ] || [ "$mode" = --tsan ]; then
  # gcc: clang's ThreadSanitizer reports races inside GLib's own locks in the
  # uninstrumented umockdev library.
  # shellcheck disable=SC2046
  cmake $(generator "$top/build-tsan") -S "$top" -B "$top/build-tsan" \
    -DCMAKE_BUILD_TYPE=Debug -DCOSAPI_WERROR=ON -DCOSAPI_SANITIZE=thread -DCOSAPI_TSAN_ONLY=ON >/dev/null
  cmake --build "$top/build-tsan" -j"$jobs"
  (cd "$top/build-tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
     ctest --output-on-failure -j"$jobs" -L concurrency) || status=1
fi

if [ "$mode" = all ] || [ "$mode" = --service ]; then
  "$top/scripts/configure-plain.sh" "$top/build"
  cmake --build "$top/build" -j"$jobs" \
    --target korvenith_tq38wn kvbio_stub_driver kvbio_module_host
  (cd "$top/build" && ctest --output-on-failure -L service) || status=1
fi

exit $status
