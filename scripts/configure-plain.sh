#!/usr/bin/env bash
# Configures the plain optimised build without sanitizers that the
# demonstration, the service run and the benchmarks share.
#   scripts/configure-plain.sh BUILD_DIR [CMAKE_ARG...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1; shift
gen=()
# A tree keeps the generator it was made with.
if [ ! -e "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  gen=(-G Ninja)
fi
cmake "${gen[@]}" -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOSAPI_WERROR=ON "$@" >/dev/null
