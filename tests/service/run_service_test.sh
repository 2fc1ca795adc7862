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
# Exit 77 (skipped) when not root or the service's packages are missing.
set -euo pipefail

driver= section= host= helper= work= mode=stub config= moh=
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
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

here=$(cd "$(dirname "$0")" && pwd)
. "$here/service_world.sh"
reason=$(world_check) || { echo "SKIPPED: $reason"; exit 77; }

log "waiting for the service to list the $section device"
world_start
log "driver id $drvid"

user=nobody
uid=$(id -u $user)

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
