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
# benchmark's set before conditions; SPREAD and ROTATION widen its placement
# (canvas pixels, degrees) and HARSH (0..1) makes its impressions harder for
# the host matcher (AccuracyBench --harsh; no peers run then, as their set
# file has no such impressions). HELD_OUT=1 (default) takes every variety set
# from the held-out seeds, which training never uses.
# Other knobs: SEED, PROBES, IMPOSTORS, TYPES ("19 29"), PEERS ("sift orb"),
# BENCH_OUT (output folder), BUILD_TYPE, JOBS, PARALLEL (conditions run at
# once; default half the processors: each row's times then share the machine).
# SOURCE=other makes every row's set with the second synthesiser
# (bench/accuracy/othergen.py, models of its own, seeded from SEED) instead
# of kvfpgen; the host matcher reads it with --set and the peers read the
# same file. It knows the conditions above except "plain"; HELD_OUT, SPREAD,
# ROTATION and HARSH do not apply to it.
# G3_ARGS passes extra options to every host-matcher run, e.g. "--enhance wet"
# with CONDITIONS=wet puts the wet probes through the wet-to-normal network
# (the peers see the probes as they are).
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
peers=${PEERS-"sift orb"}
spread=${SPREAD:-24}
rotation=${ROTATION:-15}
harsh=${HARSH:-0}
if [ "$harsh" != 0 ]; then peers=""; fi
conditions=${CONDITIONS:-"nominal rotation overlap dry wet noise distortion mixed"}
held_out=${HELD_OUT:-1}
source=${SOURCE:-kvfpgen}
case "$source" in
  kvfpgen) ;;
  other)
    for cond in $conditions; do
      if [ "$cond" = plain ]; then echo "SOURCE=other has no plain row" >&2; exit 1; fi
    done
    if [ "$harsh" != 0 ]; then echo "SOURCE=other does not take HARSH" >&2; exit 1; fi ;;
  *) echo "SOURCE is kvfpgen or other" >&2; exit 1 ;;
esac
parallel=${PARALLEL:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}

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
# One row's set, host-matcher run and peer runs (run in the background,
# where set -e does not hold: each step returns on failure).
run_condition() {
  local type=$1 cond=$2 enrol=$3
  local tag=$cond-$type
  local set_file=$out/set-$tag.bin
  local variety=()
  if [ "$source" = other ]; then
    /usr/bin/python3 "$top/bench/accuracy/othergen.py" --type "$type" --seed "$seed" --fingers "$fingers" \
      --nominal $((enrol + extra)) --probes "$probes" --condition "$cond" -o "$set_file" || return 1
    variety=(--set "$set_file")
  elif [ "$cond" = plain ]; then
    "$build/tools/fpgen/kvfpgen" set --type "$type" --seed "$seed" --fingers "$fingers" \
      --impressions $((enrol + extra + probes)) --spread "$spread" --rotation "$rotation" \
      -o "$set_file" || return 1
    variety=(--spread "$spread" --rotation "$rotation" --harsh "$harsh")
  else
    variety=(--condition "$cond" --held-out "$held_out")
    "$build/tools/fpgen/kvfpgen" variety --type "$type" --seed "$seed" --fingers "$fingers" \
      --nominal $((enrol + extra)) --probes "$probes" "${variety[@]}" -o "$set_file" || return 1
  fi
  "$build/bench/accuracy/AccuracyBench" --type "$type" --seed "$seed" --fingers "$fingers" \
    --enrol "$enrol" --extra "$extra" --probes "$probes" --impostors "$impostors" "${variety[@]}" \
    --scores "$out/g3-$tag.tsv" --summary "$out/g3-$tag.txt" ${G3_ARGS:-} > "$out/g3-$tag.log" || return 1
  for peer in $peers; do
    /usr/bin/python3 "$top/bench/accuracy/peer_opencv.py" --set "$set_file" --detector "$peer" \
      --enrol "$enrol" --extra "$extra" --probes "$probes" --impostors "$impostors" \
      --scores "$out/$peer-$tag.tsv" --summary "$out/$peer-$tag.txt" || return 1
    echo "fingers=$fingers" >> "$out/$peer-$tag.txt"
  done
}

for type in $types; do
  # The enrolment sizes of the modules: 16 images on type 19, 20 on type 29.
  if [ "$type" = 19 ]; then enrol=${ENROL:-16}; else enrol=${ENROL:-20}; fi
  runs=()
  for cond in $conditions; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
      wait -n || true
    done
    rm -f "$out/done-$cond-$type"
    (run_condition "$type" "$cond" "$enrol" && touch "$out/done-$cond-$type") &
    runs+=("$cond/G3:$out/g3-$cond-$type.tsv:$out/g3-$cond-$type.txt")
    for peer in $peers; do
      runs+=("$cond/opencv-$peer:$out/$peer-$cond-$type.tsv:$out/$peer-$cond-$type.txt")
    done
  done
  wait
  for cond in $conditions; do
    if [ ! -e "$out/done-$cond-$type" ]; then
      echo "the $cond run of sensor type $type failed (see $out)" >&2
      exit 1
    fi
  done
  /usr/bin/python3 "$top/bench/accuracy/report.py" \
    --title "== sensor type $type: $fingers fingers, $enrol enrolment images, $probes probes each, seed $seed, $(
      if [ "$source" = other ]; then echo "second synthesiser"; else echo "held-out $held_out"; fi)" \
    "${runs[@]}"
done
