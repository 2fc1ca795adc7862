#!/usr/bin/env bash
# Trains the networks whose weights come from generated fingerprints and
# writes their tables as generated source under training/generated/ (CPU,
# fixed seeds, a few minutes). CI does not run this; the tables it writes
# are committed with their provenance in the file header.
#   scripts/train.sh            every network
#   scripts/train.sh boundary   only the boundary-extension network
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${COSAPI_TRAIN_BUILD:-$top/build-train}
what=${1:-all}

if ! /usr/bin/python3 -c 'import torch, numpy' 2>/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends python3-torch python3-numpy
  else
    echo "training needs python3-torch and python3-numpy" >&2
    exit 1
  fi
fi
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOSAPI_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kvfpgen_cli
kvfpgen=$build/tools/fpgen/kvfpgen

if [ "$what" = all ] || [ "$what" = boundary ]; then
  /usr/bin/python3 "$top/training/boundary/train_boundary.py" --kvfpgen "$kvfpgen" \
    --out "$top/training/generated/BoundaryEdge7to3Trained.inc"
fi
