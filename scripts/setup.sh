#!/usr/bin/env bash
# Installs the Debian packages the project needs and builds everything
# (library, tests, benchmarks) into build/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOSAPI_BUILD_BENCH=ON
cmake --build "$top/build" -j"$(nproc)"
