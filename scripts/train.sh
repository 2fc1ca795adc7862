#!/usr/bin/env bash
# Trains the networks whose weights come from generated fingerprints and
# writes their tables as generated source under training/generated/ (CPU,
# fixed seeds, a few minutes). CI does not run this; the tables it writes
# are committed with their provenance in the file header.
#   scripts/train.sh            every network
#   scripts/train.sh boundary   only the boundary-extension networks
#                               (7-to-3 and 11-to-5)
#   scripts/train.sh match      only the type-29 match-prediction network
#                               (its training maps come from this matcher,
#                               on nominal, widely placed and harsh sets)
#   scripts/train.sh quality    the block-quality, finger-block (both the
#                               16 x 16 and the residual 32 x 32 network) and
#                               VDM coverage networks (labelled generated
#                               images and empty frames at every grey level)
#   scripts/train.sh image      the wet-to-normal, heavy-to-light and super-
#                               resolution networks (generated pairs without
#                               and with the condition)
#   scripts/train.sh descriptor the learned keypoint descriptor (corresponding
#                               points of generated impression pairs)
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
# Hand-built tables in this build: the matcher that records the training
# maps must not already lean on a trained prediction.
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOSAPI_BUILD_TESTS=OFF -DCOSAPI_BUILD_BENCH=ON \
  -DKVALG_TRAINED_BOUNDARY=OFF -DKVALG_TRAINED_BOUNDARY_11TO5=OFF -DKVALG_TRAINED_MATCH_PREDICT=OFF -DKVALG_TRAINED_QUALITY=OFF \
  -DKVALG_TRAINED_DETECT=OFF -DKVALG_TRAINED_WET_TO_NORMAL=OFF -DKVALG_TRAINED_HEAVY_TO_LIGHT=OFF \
  -DKVALG_TRAINED_SUPER_RESOLUTION=OFF \
  -DKVALG_TRAINED_DESCRIPTOR=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target kvfpgen_cli AccuracyBench
kvfpgen=$build/tools/fpgen/kvfpgen

if [ "$what" = all ] || [ "$what" = boundary ]; then
  /usr/bin/python3 "$top/training/boundary/train_boundary.py" --kvfpgen "$kvfpgen" --model 7to3 \
    --out "$top/training/generated/BoundaryEdge7to3Trained.inc"
  /usr/bin/python3 "$top/training/boundary/train_boundary.py" --kvfpgen "$kvfpgen" --model 11to5 \
    --seed 1311 --fingers 60 --impressions 3 --hard 40 --cap 2500 --epochs 4 \
    --out "$top/training/generated/BoundaryEdge11to5Trained.inc"
fi

if [ "$what" = all ] || [ "$what" = quality ]; then
  /usr/bin/python3 "$top/training/quality/train_quality.py" --kvfpgen "$kvfpgen" \
    --out-dir "$top/training/generated"
fi

if [ "$what" = all ] || [ "$what" = image ]; then
  /usr/bin/python3 "$top/training/image_nets/train_image_nets.py" --kvfpgen "$kvfpgen" \
    --out-dir "$top/training/generated"
fi

if [ "$what" = all ] || [ "$what" = descriptor ]; then
  /usr/bin/python3 "$top/training/descriptor/train_descriptor.py" --kvfpgen "$kvfpgen" \
    --out "$top/training/generated/DescriptorTrained.inc"
fi

if [ "$what" = all ] || [ "$what" = match ]; then
  maps=$(mktemp -d)
  trap 'rm -rf "$maps"' EXIT
  # Training seeds 3101-3104 and held-out seeds 3201-3202: none of them is
  # a benchmark seed. Each set: nominal placement, wide placement (spread
  # 40, rotation 30), harsh impressions, or both.
  common=(--type 29 --fingers 40 --enrol 20 --extra 4 --probes 6 --impostors 39)
  record() {
    "$build/bench/accuracy/AccuracyBench" "${common[@]}" --seed "$1" "${@:3}" --scores "$maps/$2.tsv" \
      --summary "$maps/$2.txt" --dump-maps "$maps/$2.bin" > "$maps/$2.log"
  }
  wide=(--spread 40 --rotation 30)
  # Three at a time; a failed recording stops the script.
  pids=()
  record 3101 t1 & pids+=($!)
  record 3102 t2 "${wide[@]}" & pids+=($!)
  record 3103 t3 --harsh 0.7 & pids+=($!)
  for p in "${pids[@]}"; do wait "$p"; done
  pids=()
  record 3104 t4 "${wide[@]}" --harsh 0.7 & pids+=($!)
  record 3201 v1 & pids+=($!)
  record 3202 v2 "${wide[@]}" --harsh 0.7 & pids+=($!)
  for p in "${pids[@]}"; do wait "$p"; done
  /usr/bin/python3 "$top/training/match_predict/train_match_predict.py" --epochs 15 \
    --maps "$maps/t1.bin" --maps "$maps/t2.bin" --maps "$maps/t3.bin" --maps "$maps/t4.bin" \
    --valid-maps "$maps/v1.bin" --valid-maps "$maps/v2.bin" \
    --provenance "maps of AccuracyBench ${common[*]}, seeds 3101 (nominal), 3102 (${wide[*]}), 3103 (--harsh 0.7), 3104 (both); held out 3201 (nominal), 3202 (both); at $(git -C "$top" rev-parse --short HEAD)" \
    --out "$top/training/generated/MatchPredictTrained.inc"
fi
