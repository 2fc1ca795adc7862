#!/usr/bin/env bash
# cmake --install into a staging root: the shared object and its soname link
# where the service loads drivers, the JSON configuration at the fixed path
# the driver reads, and the drivers-configuration section naming the
# installed object under the configuration's device name.
set -euo pipefail
build=$1 stage=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null

drivers=$stage/usr/lib/biometric-authentication/drivers
[ -f "$drivers/libkorvenith_tq38wn.so.1.0.1" ] || fail "no shared object in $drivers"
[ "$(readlink "$drivers/libkorvenith_tq38wn.so.1")" = libkorvenith_tq38wn.so.1.0.1 ] ||
  fail "soname link"
json=$drivers/tq38wn/com.korvenith.tq38wn.json
[ -f "$json" ] || fail "no JSON configuration at $json"
name=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["driver_config"]["device_name"])' "$json")

section=$stage/usr/share/korvenith-tq38wn/korvenith-tq38wn.drivers.conf
[ -f "$section" ] || fail "no drivers-configuration section"
grep -qx "\[$name\]" "$section" || fail "the section is not named '$name'"
grep -qx "Enable=true" "$section" || fail "the section does not enable the driver"
driver=$(sed -n 's/^Driver=//p' "$section")
[ "$driver" = /usr/lib/biometric-authentication/drivers/libkorvenith_tq38wn.so.1 ] ||
  fail "the section names '$driver'"
[ -e "$stage$driver" ] || fail "the section's driver is not installed"
rm -rf "$stage"
echo "install layout ok"
