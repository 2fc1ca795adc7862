#!/usr/bin/env bash
# Puts each hand-made fault of tests/faults/ into the code, one at a time,
# rebuilds the tests that cover it, runs them and takes the fault out again.
# Reports every fault that no test catches. Not part of CI: a maintainer
# runs it by hand (docs/testing.md).
#   scripts/seed-faults.sh [-B BUILD_DIR] [-j JOBS] [PATTERN...]
# PATTERN selects fault files by a substring of their path under
# tests/faults/ (all of them when none is given). BUILD_DIR defaults to the
# plain tree build-faults/ (no sanitizers: the cheapest rebuild).
#
# A fault file is a patch with a header above its diff:
#   Fault: what the edit breaks
#   Function: where (file and function)
#   Tests: the test executables that must catch it (CTest names)
#   Build: extra targets to build first (optional, e.g. the driver's .so)
# Exit status: 0 when every fault was caught, 1 when one was missed, stale
# (no longer applies) or did not build.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-faults
jobs=$(nproc)
while getopts "B:j:" opt; do
  case $opt in
    B) build=$(realpath -m "$OPTARG") ;;
    j) jobs=$OPTARG ;;
    *) echo "usage: scripts/seed-faults.sh [-B BUILD_DIR] [-j JOBS] [PATTERN...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

faults=()
while IFS= read -r f; do
  rel=${f#"$top/tests/faults/"}
  if [ $# -eq 0 ]; then
    faults+=("$f")
  else
    for p in "$@"; do
      case $rel in *"$p"*) faults+=("$f"); break ;; esac
    done
  fi
done < <(find "$top/tests/faults" -name '*.patch' | sort)
if [ ${#faults[@]} -eq 0 ]; then
  echo "seed-faults: no fault file matches" >&2
  exit 2
fi

# Without -Werror: a fault often leaves a variable unused.
[ -e "$build/CMakeCache.txt" ] || "$top/scripts/configure-plain.sh" "$build" -DCOSAPI_WERROR=OFF

header() { sed -n "s/^$1:[[:space:]]*//p" "$2" | head -1; }

applied=""
restore() {
  if [ -n "$applied" ]; then
    git -C "$top" apply -R "$applied" || echo "seed-faults: could not take out $applied" >&2
    applied=""
  fi
}
trap 'restore; exit 130' INT TERM
trap restore EXIT

# A run killed outright leaves its fault in; every later run would then test
# two faults at once and call a fault caught that no test sees. Only the
# faults touching a changed file can be in, so only those are checked.
while IFS= read -r c; do
  while IFS= read -r f; do
    if git -C "$top" apply -R --check "$f" 2>/dev/null; then
      echo "seed-faults: ${f#"$top/tests/faults/"} is still in the tree; take it out first (git apply -R)" >&2
      exit 2
    fi
  done < <(grep -rlxF --include='*.patch' "diff --git a/$c b/$c" "$top/tests/faults")
done < <(git -C "$top" diff --name-only HEAD)

log=$build/seed-faults.log
: >"$log"
caught=() missed=() stale=() broken=()
built=()
for f in "${faults[@]}"; do
  rel=${f#"$top/tests/faults/"}
  read -r -a tests <<<"$(header Tests "$f")"
  read -r -a extra <<<"$(header Build "$f")"
  if [ ${#tests[@]} -eq 0 ]; then
    echo "seed-faults: $rel names no tests" >&2
    broken+=("$rel")
    continue
  fi
  if ! git -C "$top" apply --check "$f" 2>>"$log"; then
    stale+=("$rel")
    printf '%-8s %s\n' stale "$rel"
    continue
  fi
  git -C "$top" apply "$f"
  applied=$f
  built+=("${tests[@]}" "${extra[@]}")
  if ! cmake --build "$build" -j"$jobs" --target "${tests[@]}" "${extra[@]}" >>"$log" 2>&1; then
    restore
    broken+=("$rel")
    printf '%-8s %s\n' no-build "$rel"
    continue
  fi
  regex="^($(IFS='|'; echo "${tests[*]}"))\$"
  if (cd "$build" && ctest -j"$jobs" -R "$regex" --timeout 300 >>"$log" 2>&1); then
    missed+=("$rel")
    printf '%-8s %s\n' MISSED "$rel"
  else
    caught+=("$rel")
    printf '%-8s %s\n' caught "$rel"
  fi
  restore
done

# Leave the tree built from the code as it is, not from the last fault.
if [ ${#built[@]} -gt 0 ]; then
  mapfile -t built < <(printf '%s\n' "${built[@]}" | sort -u)
  cmake --build "$build" -j"$jobs" --target "${built[@]}" >>"$log" 2>&1 ||
    echo "seed-faults: rebuilding the tests without faults failed (see $log)" >&2
fi

echo
echo "faults: ${#faults[@]}  caught: ${#caught[@]}  missed: ${#missed[@]}  stale: ${#stale[@]}  no build: ${#broken[@]}  (log: $log)"
for m in "${missed[@]}"; do echo "  missed:   $m"; done
for m in "${stale[@]}"; do echo "  stale:    $m"; done
for m in "${broken[@]}"; do echo "  no build: $m"; done
[ ${#missed[@]} -eq 0 ] && [ ${#stale[@]} -eq 0 ] && [ ${#broken[@]} -eq 0 ]
