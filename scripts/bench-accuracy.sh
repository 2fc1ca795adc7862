#!/usr/bin/env bash
# Accuracy benchmark of the host matcher on seeded generated sets, with
# OpenCV SIFT and ORB matchers run on the same images as peers. Prints one
# table per sensor type, one row per condition and matcher. Not a test: it
# takes minutes.
#   scripts/bench-accuracy.sh                 100 fingers per condition and sensor type
#   FINGERS=20 scripts/bench-accuracy.sh      a quicker, rougher run
# CONDITIONS (default "nominal rotation overlap dry wet noise distortion
# mixed"): the probes of each row carry one condition (kvfpgen variety);
# enrolment images stay nominal. "plain" is the generator's plain set, the
# benchmark's set before conditions. HELD_OUT=1 (default) takes every set
# from the held-out seeds, which training never uses.
# Other knobs: SEED, PROBES, IMPOSTORS, TYPES ("19 29"), PEERS ("sift orb"),
# BENCH_OUT (output folder), BUILD_TYPE, JOBS.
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
conditions=${CONDITIONS:-"nominal rotation overlap dry wet noise distortion mixed"}
held_out=${HELD_OUT:-1}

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
  runs=()
  for cond in $conditions; do
    tag=$cond-$type
    set_file=$out/set-$tag.bin
    if [ "$cond" = plain ]; then
      "$build/tools/fpgen/kvfpgen" set --type "$type" --seed "$seed" --fingers "$fingers" \
        --impressions $((enrol + extra + probes)) -o "$set_file"
      variety=()
    else
      variety=(--condition "$cond" --held-out "$held_out")
      "$build/tools/fpgen/kvfpgen" variety --type "$type" --seed "$seed" --fingers "$fingers" \
        --nominal $((enrol + extra)) --probes "$probes" "${variety[@]}" -o "$set_file"
    fi
    "$build/bench/accuracy/AccuracyBench" --type "$type" --seed "$seed" --fingers "$fingers" \
      --enrol "$enrol" --extra "$extra" --probes "$probes" --impostors "$impostors" "${variety[@]}" \
      --scores "$out/g3-$tag.tsv" --summary "$out/g3-$tag.txt" > "$out/g3-$tag.log"
    runs+=("$cond/G3:$out/g3-$tag.tsv:$out/g3-$tag.txt")
    for peer in $peers; do
      /usr/bin/python3 "$top/bench/accuracy/peer_opencv.py" --set "$set_file" --detector "$peer" \
        --enrol "$enrol" --extra "$extra" --probes "$probes" --impostors "$impostors" \
        --scores "$out/$peer-$tag.tsv" --summary "$out/$peer-$tag.txt"
      echo "fingers=$fingers" >> "$out/$peer-$tag.txt"
      runs+=("$cond/opencv-$peer:$out/$peer-$tag.tsv:$out/$peer-$tag.txt")
    done
  done
  /usr/bin/python3 "$top/bench/accuracy/report.py" \
    --title "== sensor type $type: $fingers fingers, $enrol enrolment images, $probes probes each, seed $seed, held-out $held_out" \
    "${runs[@]}"
done
