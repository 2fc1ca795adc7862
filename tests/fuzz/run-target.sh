#!/bin/sh
# Runs one fuzz target from a fresh scratch corpus, so that every run starts
# from the committed seeds alone: run-target.sh WORKDIR TARGET ARGS...
set -e
work=$1
shift
rm -rf "$work"
mkdir -p "$work"
exec "$@"
