#!/usr/bin/env bash
# Runs the framework's own biometric service with one driver against an
# emulated fingerprint module, and drives it through its client tool and its
# D-Bus interface: enrol, verify (match and no match), identify, list, a stop
# during enrolment, clean.
#
# The private world it runs in (bus, polkit stand-in, mount namespace,
# module host) is service_world.sh's.
#
#   run_service_test.sh --driver SO --section NAME --host MODULE_HOST
#       --helper service_bus.py --work DIR
#       [--stub | --config DRIVER_JSON]
# --stub: the test's stub driver, whose sensor is a file of the test's;
# --config: the real driver, its JSON configuration put at the fixed path
#   the driver reads, the module's touches sent to the module host;
# --moh: with --config, the module is a match-on-host module (images of
#   generated fingers, matched by the driver's host algorithm); the host
#   stores under /etc live in a layer of the test's own.
# --duplicate-check: with --config, the driver first checks that the finger
#   is not enrolled yet; an enrolment ended during that check (a stop, a
#   module that stops answering) must not read as a success.
# Exit 77 (skipped) when not root or the service's packages are missing.
set -euo pipefail

driver= section= host= helper= work= mode=stub config= moh= dupcheck=
while [ $# -gt 0 ]; do
  case $1 in
    --driver) driver=$2; shift 2 ;;
    --section) section=$2; shift 2 ;;
    --host) host=$2; shift 2 ;;
    --helper) helper=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --stub) mode=stub; shift ;;
    --config) mode=real; config=$2; shift 2 ;;
    --moh) moh=1; shift ;;
    --duplicate-check) dupcheck=1; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

here=$(cd "$(dirname "$0")" && pwd)
. "$here/service_world.sh"
reason=$(world_check) || { echo "SKIPPED: $reason"; exit 77; }

if [ -n "$dupcheck" ]; then
  # The same configuration with the check turned on for every device type.
  edited=$work.json
  "$py" - "$config" "$edited" <<'PY'
import json, sys
with open(sys.argv[1]) as f:
    conf = json.load(f)
for entry in conf["support_cos_types"]:
    entry["verify_before_enroll"] = 1
with open(sys.argv[2], "w") as f:
    json.dump(conf, f, indent=1)
PY
  config=$edited
fi

log "waiting for the service to list the $section device"
world_start
log "driver id $drvid"

user=nobody
uid=$(id -u $user)

notify_is() { [ "$(bus status "$drvid" | awk '{ print $6 }')" = "$1" ]; }
# The enrolment waits in the duplicate check for its first touch: busy
# enrolling, and the check's wait for a finger shown (1032).
checking() { status_is 201 && notify_is 1032; }

# An enrolment started with no finger on the sensor, ended by ACTION while
# the duplicate check waits for the touch; it must fail with RESULT.
ended_in_check() {
  local action=$1 result=$2 pid rc
  lift_finger
  client enroll -u $user -d "$drvid" -n second >"$work/enroll-check.out" 2>&1 &
  pid=$!
  pids+=($pid)
  wait_for 60 checking || fail "the enrolment did not reach the duplicate check"
  $action
  gone() { ! kill -0 "$pid" 2>/dev/null; }
  wait_for 60 gone || fail "the enrolment ended in its check did not return"
  rc=0; wait "$pid" || rc=$?
  cat "$work/enroll-check.out"
  [ $rc -ne 0 ] || fail "an enrolment ended in its duplicate check reported success"
  result_is "$result" || fail "the enrolment ended in its check: $(bus status "$drvid"), not $result"
}
# The one finger enrolled before, and nothing from an enrolment that failed.
one_finger() {
  [ "$(features "$uid" | wc -l)" -eq 1 ] || fail "after $1, the features: '$(features "$uid")'"
  [ "$(module_slots | wc -l)" -eq 1 ] || fail "after $1, the module's slots: '$(module_slots)'"
}
stop_check() { bus stop "$drvid" 5000 >/dev/null || fail "StopOps failed"; }
silence_module() { echo "drop" >"$work/control"; }

if [ -n "$dupcheck" ]; then
  log "enrol with the duplicate check (its first touch is taken by a throw-away enrolment)"
  put_finger finger-A "$(printf 'good:1 %.0s' $(seq 13))"
  rc=0; client enroll -u $user -d "$drvid" -n thumb >"$work/enroll.out" 2>&1 || rc=$?
  lift_finger
  [ $rc -eq 0 ] || { cat "$work/enroll.out"; fail "enrolment returned $rc"; }
  one_finger "the enrolment"

  log "stop while the duplicate check waits for the touch"
  ended_in_check stop_check 203
  one_finger "the stopped check"

  log "the module stops answering while the duplicate check waits for the touch"
  ended_in_check silence_module 202
  echo "answer" >"$work/control"
  one_finger "the failed check"

  log "service run passed"
  exit 0
fi

# --- enrol --------------------------------------------------------------
log "enrol"
samples=12
[ -n "$moh" ] && samples=40
put_finger finger-A "$(printf 'good:1 %.0s' $(seq $samples))"
rc=0; client enroll -u $user -d "$drvid" -n thumb >"$work/enroll.out" 2>&1 || rc=$?
lift_finger
[ $rc -eq 0 ] || { cat "$work/enroll.out"; fail "enrolment returned $rc"; }
list=$(features "$uid")
echo "$list"
[ "$(echo "$list" | awk '{ print $2 }')" = thumb ] || fail "the feature list after enrolment: '$list'"
index=$(echo "$list" | awk '{ print $1 }')
if [ $mode = real ]; then
  slots=$(module_slots)
  [ "$(echo "$slots" | awk '{ print $2 }')" = 1 ] || fail "the module's slots after enrolment: '$slots'"
fi

# --- verify ---------------------------------------------------------------
log "verify with the enrolled finger"
put_finger finger-A "good:1"
rc=0; client verify -u $user -d "$drvid" -i "$index" >"$work/verify.out" 2>&1 || rc=$?
lift_finger
cat "$work/verify.out"
[ $rc -eq 0 ] || fail "verification of the enrolled finger returned $rc"
result_is 300 || fail "the verification's result is not a match: $(bus status "$drvid")"

log "verify with another finger"
put_finger finger-B "good:2"
rc=0; client verify -u $user -d "$drvid" -i "$index" >"$work/verify2.out" 2>&1 || rc=$?
lift_finger
cat "$work/verify2.out"
[ $rc -ne 0 ] || fail "verification of another finger matched"
result_is 301 || fail "the verification's result is not a mismatch: $(bus status "$drvid")"

# --- identify -------------------------------------------------------------
log "identify"
put_finger finger-A "good:1"
identified=$(bus identify "$drvid" "$uid" 0 -1) || fail "Identify failed"
lift_finger
echo "$identified"
[ "$(echo "$identified" | sed -n 2p)" = "$uid" ] || fail "Identify found '$identified'"

# --- stop during enrolment ------------------------------------------------
log "stop during an enrolment"
lift_finger
client enroll -u $user -d "$drvid" -n index >"$work/enroll-stopped.out" 2>&1 &
enrol_pid=$!
pids+=($enrol_pid)
wait_for 60 status_is 201 || fail "the enrolment did not start"
stopped=$(bus stop "$drvid" 5000) || fail "StopOps failed"
echo "StopOps: $stopped"
ended() { ! kill -0 "$enrol_pid" 2>/dev/null; }
wait_for 60 ended || fail "the stopped enrolment did not end"
rc=0; wait "$enrol_pid" || rc=$?
cat "$work/enroll-stopped.out"
[ $rc -ne 0 ] || fail "the stopped enrolment reported success"
[ "$(features "$uid" | wc -l)" -eq 1 ] || fail "the stopped enrolment left a feature: $(features "$uid")"
if [ $mode = real ]; then
  [ "$(module_slots | wc -l)" -eq 1 ] || fail "the stopped enrolment left a slot: $(module_slots)"
fi

# --- clean ----------------------------------------------------------------
log "clean"
cleaned=$(bus clean "$drvid" "$uid" 0 -1) || fail "Clean failed"
[ "$cleaned" -eq 0 ] || fail "Clean returned $cleaned"
[ -z "$(features "$uid")" ] || fail "features left after cleaning: $(features "$uid")"
if [ $mode = real ]; then
  [ -z "$(module_slots)" ] || fail "the module keeps slots after cleaning: $(module_slots)"
fi

log "service run passed"
