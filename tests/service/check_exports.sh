#!/usr/bin/env bash
# The driver's shared object: its file and soname, and ops_configure as the
# only symbol it defines for others.
set -euo pipefail
so=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(basename "$so")" = libkorvenith_tq38wn.so.1.0.1 ] || fail "file name $(basename "$so")"
soname=$(readelf -d "$so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libkorvenith_tq38wn.so.1 ] || fail "soname '$soname'"

defined=$(nm -D --defined-only "$so" | awk '{ print $NF }' | sort)
[ "$defined" = ops_configure ] || fail "defined dynamic symbols: $(echo $defined)"
nm -D --defined-only "$so" | grep -Eq ' T ops_configure$' || fail "ops_configure is not a function"
echo "exports: $defined"
