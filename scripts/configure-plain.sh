#!/usr/bin/env bash
# Configures the plain build without sanitizers that the demonstration and
# the service run share: unoptimised and without debug information, the
# cheapest build to make (the benchmarks and the installed driver have
# optimised trees of their own).
#   scripts/configure-plain.sh BUILD_DIR [CMAKE_ARG...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1; shift
gen=()
# A tree keeps the generator it was made with.
if [ ! -e "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  gen=(-G Ninja)
fi
cmake "${gen[@]}" -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-O0" -DCMAKE_CXX_FLAGS_DEBUG="-O0" \
  -DCOSAPI_WERROR=ON "$@" >/dev/null
