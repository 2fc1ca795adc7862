#!/usr/bin/env bash
# Runs the framework's own biometric service with one driver against an
# emulated fingerprint module, and drives it through its client tool and its
# D-Bus interface: enrol, verify (match and no match), identify, list, a stop
# during enrolment, clean.
#
# Everything runs in a private world: a system bus of the test's own, a
# polkit stand-in that allows every action, and the service in a private
# mount namespace whose drivers configuration, database and run directory
# are the test's (the machine's /etc, /var and /run are never written). The
# service runs inside the module host, which serves the emulated USB module
# to the service's libusb through umockdev.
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

daemon=/usr/lib/biometric-authentication/biometric-authenticationd
py=/usr/bin/python3
skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "the service runs only as root"
[ -x "$daemon" ] || skip "package biometric-auth is not installed"
command -v biometric-auth-client >/dev/null || skip "package biometric-utils is not installed"
"$py" -c 'import dbusmock' 2>/dev/null || skip "package python3-dbusmock is not installed"
for tool in dbus-daemon dbus-send unshare umockdev-wrapper; do
  command -v $tool >/dev/null || skip "$tool is missing"
done

rm -rf "$work"
mkdir -p "$work/etc"
log() { echo "--- $*"; }
fail() {
  echo "FAIL: $*" >&2
  for f in daemon.log host.log polkit.log; do
    [ -s "$work/$f" ] && { echo "=== $f (tail)"; tail -n 60 "$work/$f"; } >&2
  done
  exit 1
}

# --- processes, always ended --------------------------------------------
pids=()
stop_all() {
  local i pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[$i]}
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  pids=()
}
trap stop_all EXIT
trap 'exit 143' TERM INT

# Polls a command until it succeeds; the cap only ends a hung run.
wait_for() {
  local cap=$1; shift
  local end=$((SECONDS + cap))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# --- private system bus -------------------------------------------------
cat > "$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <auth>EXTERNAL</auth>
  <listen>unix:path=$work/bus</listen>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
  </policy>
  <policy user="root">
    <allow own="org.freedesktop.PolicyKit1"/>
    <allow send_destination="org.freedesktop.PolicyKit1"/>
  </policy>
  <include ignore_missing="no">/etc/dbus-1/system.d/org.ukui.Biometric.conf</include>
</busconfig>
CONF
exec 3>"$work/bus.address"
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 &
pids+=($!)
exec 3>&-
wait_for 30 test -s "$work/bus.address" || fail "the private bus did not start"
DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$work/bus.address")
export DBUS_SYSTEM_BUS_ADDRESS

has_owner() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# --- polkit stand-in that allows every action ---------------------------
"$py" -m dbusmock --system --template polkitd >"$work/polkit.log" 2>&1 &
pids+=($!)
wait_for 60 has_owner org.freedesktop.PolicyKit1 || fail "the polkit stand-in did not start"
dbus-send --system --print-reply --dest=org.freedesktop.PolicyKit1 \
  /org/freedesktop/PolicyKit1/Authority org.freedesktop.DBus.Mock.AllowUnknown boolean:true \
  >/dev/null || fail "the polkit stand-in refused AllowUnknown"

# --- the service's world ------------------------------------------------
finger_file=$work/finger
: >"$finger_file"
{
  echo "[$section]"
  echo "Enable=true"
  echo "Driver=$driver"
  [ $mode = stub ] && echo "FingerFile=$finger_file"
} >"$work/etc/biometric-drivers.conf"

drivers_mount=
if [ $mode = real ]; then
  # The driver reads its JSON configuration from a fixed path below the
  # service's own directory: a copy of that directory with the file in it is
  # put over the original in the namespace.
  tree=$work/service-lib
  mkdir -p "$tree/drivers/tq38wn"
  cp -a "$(dirname "$daemon")/." "$tree/" 2>/dev/null || cp "$daemon" "$tree/"
  cp "$config" "$tree/drivers/tq38wn/com.korvenith.tq38wn.json"
  drivers_mount="mount --bind '$tree' '$(dirname "$daemon")'"
fi

etc_layer=
if [ -n "$moh" ]; then
  # Writes below /etc (the host template, decision-data and key files) go
  # to the test's layer, never to the machine's /etc.
  mkdir -p "$work/etc-upper" "$work/etc-work"
  etc_layer="mount -t overlay kvbio-etc -o lowerdir=/etc,upperdir='$work/etc-upper',workdir='$work/etc-work' /etc"
fi

cat > "$work/service.sh" <<INNER
set -e
$etc_layer
mount --bind '$work/etc' /etc/biometric-auth
mount -t tmpfs kvbio-var /var/lib
mount -t tmpfs kvbio-run /run
mkdir -p /run/user/0
$drivers_mount
export BIO_PRINT_LEVEL=7 BIO_PRINT_COLOR=0
exec '$daemon'
INNER

umockdev-wrapper "$host" ${moh:+--moh} "$work/control" -- \
  unshare -m --propagation private sh "$work/service.sh" >"$work/daemon.log" 2>&1 &
pids+=($!)

# Each call is bounded; a client that times out stops its operation itself.
bus() { timeout 150 "$py" "$helper" "$@"; }
client() { timeout 150 "$py" /usr/bin/biometric-auth-client "$@"; }
device_listed() { drvid=$(bus devid "$section" 2>/dev/null) && [ -n "$drvid" ]; }

log "waiting for the service to list the $section device"
drvid=
wait_for 120 device_listed || fail "the service did not list the $section device"
log "driver id $drvid"

user=nobody
uid=$(id -u $user)

# The sensor: what the next capture sees.
put_finger() {
  if [ $mode = stub ]; then
    echo "$1" >"$finger_file"
  else
    echo "touch $2" >"$work/control"
  fi
}
lift_finger() {
  if [ $mode = stub ]; then
    : >"$finger_file"
  else
    echo "touch" >"$work/control"
  fi
}
features() { bus features "$drvid" "$uid"; }
# The module's enrolled slots as "slot finger" lines (real driver only; a
# match-on-host module's are the host store's files, all of finger 1).
module_slots() {
  if [ -n "$moh" ]; then
    local f
    for f in "$work"/etc-upper/kvfingers/com.korvenith.tq38wn/*; do
      [ -f "$f" ] && echo "$((10#$(basename "$f"))) 1"
    done
    return 0
  fi
  rm -f "$work/slots"
  echo "slots $work/slots" >"$work/control"
  wait_for 30 test -e "$work/slots" || fail "the module host did not list its slots"
  cat "$work/slots"
}
status_is() { [ "$(bus status "$drvid" | awk '{ print $4 }')" = "$1" ]; }
result_is() { [ "$(bus status "$drvid" | awk '{ print $5 }')" = "$1" ]; }

# --- enrol --------------------------------------------------------------
log "enrol"
samples=12
[ -n "$moh" ] && samples=40
put_finger finger-A "$(printf 'good:1 %.0s' $(seq $samples))"
rc=0; client enroll -u $user -d "$drvid" -n thumb >"$work/enroll.out" 2>&1 || rc=$?
lift_finger
[ $rc -eq 0 ] || { cat "$work/enroll.out"; fail "enrolment returned $rc"; }
list=$(features)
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
[ "$(features | wc -l)" -eq 1 ] || fail "the stopped enrolment left a feature: $(features)"
if [ $mode = real ]; then
  [ "$(module_slots | wc -l)" -eq 1 ] || fail "the stopped enrolment left a slot: $(module_slots)"
fi

# --- clean ----------------------------------------------------------------
log "clean"
cleaned=$(bus clean "$drvid" "$uid" 0 -1) || fail "Clean failed"
[ "$cleaned" -eq 0 ] || fail "Clean returned $cleaned"
[ -z "$(features)" ] || fail "features left after cleaning: $(features)"
if [ $mode = real ]; then
  [ -z "$(module_slots)" ] || fail "the module keeps slots after cleaning: $(module_slots)"
fi

log "service run passed"
