#!/usr/bin/env bash
# Accuracy benchmark of the host matcher on a seeded generated set, with
# OpenCV SIFT and ORB matchers run on the same images as peers. Prints one
# table per sensor type. Not a test: it takes minutes.
#   scripts/bench-accuracy.sh                 100 fingers per sensor type
#   FINGERS=20 scripts/bench-accuracy.sh      a quicker, rougher run
# Other knobs: SEED, PROBES, IMPOSTORS, TYPES ("19 29"), PEERS ("sift orb"),
# BENCH_OUT (output folder), BUILD_TYPE, JOBS. G3_ARGS passes extra options
# to AccuracyBench (e.g. "--probe-condition wet --enhance 1"); the peers keep
# reading the nominal set, so compare such G3 rows with each other.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${COSAPI_BENCH_BUILD:-$top/build-bench}
out=${BENCH_OUT:-$build/accuracy}
seed=${SEED:-1}
fingers=${FINGERS:-100}
probes=${PROBES:-4}
impostors=${IMPOSTORS:-10}
extra=${EXTRA:-4}
types=${TYPES:-"19 29"}
peers=${PEERS:-"sift orb"}

if ! /usr/bin/python3 -c 'import cv2, numpy' 2>/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends python3-opencv python3-numpy
  else
    echo "the peer matchers need python3-opencv and python3-numpy" >&2
    exit 1
  fi
fi

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DCOSAPI_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target AccuracyBench kvfpgen_cli
mkdir -p "$out"
for type in $types; do
  # The enrolment sizes of the modules: 16 images on type 19, 20 on type 29.
  if [ "$type" = 19 ]; then enrol=${ENROL:-16}; else enrol=${ENROL:-20}; fi
  set_file=$out/set-$type.bin
  "$build/tools/fpgen/kvfpgen" set --type "$type" --seed "$seed" --fingers "$fingers" \
    --impressions $((enrol + extra + probes)) -o "$set_file"
  "$build/bench/accuracy/AccuracyBench" --type "$type" --seed "$seed" --fingers "$fingers" \
    --enrol "$enrol" --extra "$extra" --probes "$probes" --impostors "$impostors" \
    --scores "$out/g3-$type.tsv" --summary "$out/g3-$type.txt" ${G3_ARGS:-} > "$out/g3-$type.log"
  runs=("G3:$out/g3-$type.tsv:$out/g3-$type.txt")
  for peer in $peers; do
    /usr/bin/python3 "$top/bench/accuracy/peer_opencv.py" --set "$set_file" --detector "$peer" \
      --enrol "$enrol" --extra "$extra" --probes "$probes" --impostors "$impostors" \
      --scores "$out/$peer-$type.tsv" --summary "$out/$peer-$type.txt"
    echo "fingers=$fingers" >> "$out/$peer-$type.txt"
    runs+=("opencv-$peer:$out/$peer-$type.tsv:$out/$peer-$type.txt")
  done
  /usr/bin/python3 "$top/bench/accuracy/report.py" \
    --title "== sensor type $type: $fingers fingers, $enrol enrolment images, $probes probes each, seed $seed" \
    "${runs[@]}"
done
