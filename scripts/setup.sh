#!/usr/bin/env bash
# The first command on a fresh Debian 12 machine (as root): installs the
# Debian packages the project needs, builds the driver and an emulated
# match-on-chip module into build/, and shows the driver at work under the
# framework's own service (scripts/demo.sh).
#   scripts/setup.sh             install, build, demonstrate
#   scripts/setup.sh --install   install, build the driver alone and install
#                                it into this system for a real module
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-demo}
"$top/scripts/install-deps.sh"

case $mode in
  demo)
    "$top/scripts/configure-plain.sh" "$top/build"
    cmake --build "$top/build" -j"$(nproc)" --target korvenith_tq38wn kvbio_module_host
    "$top/scripts/demo.sh" "$top/build"
    ;;
  --install)
    cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release \
      -DCOSAPI_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
    cmake --build "$top/build-release" -j"$(nproc)" --target korvenith_tq38wn
    cmake --install "$top/build-release"
    echo
    echo "Installed. To enable the driver, add its section to the service's configuration:"
    echo "  cat /usr/share/korvenith-tq38wn/korvenith-tq38wn.drivers.conf >> /etc/biometric-auth/biometric-drivers.conf"
    echo "then: systemctl restart biometric-authentication"
    ;;
  *)
    echo "usage: scripts/setup.sh [--install]" >&2
    exit 2
    ;;
esac
