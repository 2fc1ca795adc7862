#!/usr/bin/env bash
# Shows the driver at work: the framework's own service loads the driver,
# which finds an emulated match-on-chip module (the embedded default
# configuration's USB module); the framework's client tool then enrols a
# finger, verifies it, verifies another finger, identifies, lists and
# cleans. Each step prints the command and the framework's answer. The bus,
# polkit stand-in, service and module run in a private world that is
# stopped at the end; the machine's configuration and database are never
# touched. Needs root and the packages scripts/install-deps.sh installs.
#
#   scripts/demo.sh [BUILD_DIR]     (default build/, made by scripts/setup.sh)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)

driver=$build/libkorvenith_tq38wn.so.1.0.1
host=$build/tests/service/kvbio_module_host
helper=$top/tests/service/service_bus.py
config=$top/data/com.korvenith.tq38wn.json
section=tq38wn
mode=real
moh=
work=$(mktemp -d /tmp/kvbio-demo.XXXXXX)
for f in "$driver" "$host"; do
  [ -e "$f" ] || { echo "$f is missing: run scripts/setup.sh first" >&2; exit 1; }
done

. "$top/tests/service/service_world.sh"
reason=$(world_check) || { echo "cannot run the demonstration: $reason" >&2; exit 1; }
trap 'stop_all; rm -rf "$work"' EXIT

user=nobody
uid=$(id -u $user)
step=0
failed=0
# The client writes for a terminal: each status overwrites the last one
# (carriage return, erase line, cursor up). Captured, that shows as control
# codes, so the sequences go and every status gets a line of its own; a
# status repeated right away is shown once.
plain_text() {
  LC_ALL=C sed -e 's#\x1b\[[0-9;?]*[ -/]*[@-~]##g' -e 's#\x1b[@-_]##g' | tr '\r' '\n' |
    { grep -v '^[[:space:]]*$' || true; } | uniq
}

# Runs one client command and prints it with the framework's answer; the
# client's exit status is the service's return value (for a search and a
# feature list, the number of features).
show() {
  local expect=$1; shift
  step=$((step + 1))
  echo
  echo "[$step] biometric-auth-client $*"
  local rc=0 out
  out=$(client "$@" 2>&1) || rc=$?
  printf '%s\n' "$out" | plain_text | sed 's/^/    /'
  echo "    (the service returned $rc)"
  case $expect in
    ok) [ $rc -eq 0 ] || { echo "    unexpected: the step failed"; failed=1; } ;;
    fails) [ $rc -ne 0 ] || { echo "    unexpected: the step succeeded"; failed=1; } ;;
    found) [ $rc -ge 1 ] && [ $rc -lt 128 ] || { echo "    unexpected: nothing found"; failed=1; } ;;
  esac
}

echo "Starting the framework's service with the driver (private bus and mount namespace)..."
world_start
echo "The service lists the device: driver id $drvid"
show any get-device-list

echo
echo "Finger 1 is put on the sensor for the enrolment's touches."
put_finger finger-A "$(printf 'good:1 %.0s' $(seq 12))"
show ok enroll -u $user -d "$drvid" -n thumb
lift_finger
index=$(features "$uid" | awk 'NR == 1 { print $1 }')

show any get-feature-list -u $user -d "$drvid"

echo
echo "Finger 1 again: the same finger."
put_finger finger-A good:1
show ok verify -u $user -d "$drvid" -i "${index:-0}"
lift_finger

echo
echo "Finger 2: a different finger."
put_finger finger-B good:2
show fails verify -u $user -d "$drvid" -i "${index:-0}"
lift_finger

echo
echo "Finger 1, to be identified among every enrolled finger."
put_finger finger-A good:1
show found search -d "$drvid"
lift_finger

show ok clean -u $user -d "$drvid" -i -1
show any get-feature-list -u $user -d "$drvid"

echo
echo "Stopping the service, the polkit stand-in, the bus and the module."
stop_all
if [ $failed -ne 0 ]; then
  echo "The demonstration did not go as expected; the service's log: $work/daemon.log" >&2
  trap - EXIT
  exit 1
fi
echo "Done: enrol, verify (match and no match), identify, list and clean went through the framework."
