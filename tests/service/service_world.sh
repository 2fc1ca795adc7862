# The framework's own biometric service with one driver against an emulated
# fingerprint module, in a private world: a system bus of its own, a polkit
# stand-in that allows every action, and the service in a private mount
# namespace whose drivers configuration, database and run directory are the
# caller's (the machine's /etc, /var and /run are never written). The
# service runs inside the module host, which serves the emulated USB module
# to the service's libusb through umockdev.
#
# Sourced by the service test and the demonstration. The caller sets:
#   driver section host helper work   paths and the driver's section name
#   mode       stub (the test's stub driver, whose sensor is a file) or real
#   config     with mode=real: the driver's JSON configuration
#   moh        non-empty: the module is a match-on-host module (generated
#              finger images matched by the driver's host algorithm)
# then calls world_check (returns 77 with a reason when something is
# missing) and world_start (sets drvid). Everything started is stopped when
# the calling shell exits.

daemon=/usr/lib/biometric-authentication/biometric-authenticationd
py=/usr/bin/python3

log() { echo "--- $*"; }
fail() {
  echo "FAIL: $*" >&2
  for f in daemon.log host.log polkit.log; do
    [ -s "$work/$f" ] && { echo "=== $f (tail)"; tail -n 60 "$work/$f"; } >&2
  done
  exit 1
}

# Prints why the world cannot run here and returns 77, or returns 0.
world_check() {
  local tool
  [ "$(id -u)" -eq 0 ] || { echo "the service runs only as root"; return 77; }
  [ -x "$daemon" ] || { echo "package biometric-auth is not installed"; return 77; }
  command -v biometric-auth-client >/dev/null ||
    { echo "package biometric-utils is not installed"; return 77; }
  "$py" -c 'import dbusmock' 2>/dev/null ||
    { echo "package python3-dbusmock is not installed"; return 77; }
  for tool in dbus-daemon dbus-send unshare umockdev-wrapper; do
    command -v $tool >/dev/null || { echo "$tool is missing"; return 77; }
  done
  return 0
}

# --- processes, always ended ----------------------------------------------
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

has_owner() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

world_start_bus() {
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
}

world_start_polkit() {
  "$py" -m dbusmock --system --template polkitd >"$work/polkit.log" 2>&1 &
  pids+=($!)
  wait_for 60 has_owner org.freedesktop.PolicyKit1 || fail "the polkit stand-in did not start"
  dbus-send --system --print-reply --dest=org.freedesktop.PolicyKit1 \
    /org/freedesktop/PolicyKit1/Authority org.freedesktop.DBus.Mock.AllowUnknown boolean:true \
    >/dev/null || fail "the polkit stand-in refused AllowUnknown"
}

world_start_service() {
  finger_file=$work/finger
  : >"$finger_file"
  {
    echo "[$section]"
    echo "Enable=true"
    echo "Driver=$driver"
    [ "$mode" = stub ] && echo "FingerFile=$finger_file"
  } >"$work/etc/biometric-drivers.conf"

  local drivers_mount= etc_layer= tree
  if [ "$mode" = real ]; then
    # The driver reads its JSON configuration from a fixed path below the
    # service's own directory: a copy of that directory with the file in it
    # is put over the original in the namespace.
    tree=$work/service-lib
    mkdir -p "$tree/drivers/tq38wn"
    cp -a "$(dirname "$daemon")/." "$tree/" 2>/dev/null || cp "$daemon" "$tree/"
    cp "$config" "$tree/drivers/tq38wn/com.korvenith.tq38wn.json"
    drivers_mount="mount --bind '$tree' '$(dirname "$daemon")'"
  fi
  if [ -n "$moh" ]; then
    # Writes below /etc (the host template, decision-data and key files) go
    # to the caller's layer, never to the machine's /etc.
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
}

# Each call is bounded; a client that times out stops its operation itself.
bus() { timeout 150 "$py" "$helper" "$@"; }
client() { timeout 150 "$py" /usr/bin/biometric-auth-client "$@"; }
device_listed() { drvid=$(bus devid "$section" 2>/dev/null) && [ -n "$drvid" ]; }

world_start() {
  rm -rf "$work"
  mkdir -p "$work/etc"
  world_start_bus
  world_start_polkit
  world_start_service
  drvid=
  wait_for 120 device_listed || fail "the service did not list the $section device"
}

# The sensor: what the next capture sees.
put_finger() {
  if [ "$mode" = stub ]; then
    echo "$1" >"$finger_file"
  else
    echo "touch $2" >"$work/control"
  fi
}
lift_finger() {
  if [ "$mode" = stub ]; then
    : >"$finger_file"
  else
    echo "touch" >"$work/control"
  fi
}
features() { bus features "$drvid" "$1"; }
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
