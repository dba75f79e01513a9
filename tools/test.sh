#!/usr/bin/env bash
# Installs what is missing, checks the sources' format, builds, and runs the whole test suite:
# once in a release build, once under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# threaded parts once more under ThreadSanitizer. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
bash tools/check-format.sh
jobs=$(nproc)

run_suite() {  # preset label-filter [ctest args...]
  local preset=$1 filter=$2
  shift 2
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  if [ -n "$filter" ]; then
    # Only the test programs the filter selects (test names are their targets' names).
    mapfile -t targets < <(ctest --preset "$preset" -N $filter | sed -n 's/^ *Test *#[0-9]*: *//p')
    cmake --build --preset "$preset" -j "$jobs" --target "${targets[@]}"
  else
    cmake --build --preset "$preset" -j "$jobs"
  fi
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$jobs" --timeout 600 $filter "$@"
}

# The sanitizer options (LeakSanitizer on, with suppressions for the system libraries only)
# come with the test presets in CMakePresets.json.
run_suite release ""
run_suite asan ""
run_suite tsan "-L threaded"
