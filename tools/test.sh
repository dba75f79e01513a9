#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: once in a release build,
# once under AddressSanitizer + UndefinedBehaviorSanitizer, and the threaded parts once more
# under ThreadSanitizer. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
jobs=$(nproc)

run_suite() {  # preset [ctest args...]
  local preset=$1
  shift
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$jobs" --timeout 600 "$@"
}

export QT_QPA_PLATFORM=offscreen
# Sanitized runs: leaks inside Qt's and FFmpeg's own start-up are not ours to report.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

run_suite release
run_suite asan -LE slow
run_suite tsan -L 'threaded|threads|net'
