#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz": clang + libFuzzer under ASan + UBSan) and runs each
# for the given number of seconds (default 600), in parallel. Prints each target's execution count.
#   tools/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
build=build/fuzz
cmake --preset fuzz >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # The fuzz executables, not CMake's own helper targets that share their names' ending.
  mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\([a-z_]*_fuzz\): .*/\1/p' |
    grep -v '^cmake_' | sort -u)
fi
cmake --build --preset fuzz --target "${targets[@]}"
mkdir -p "$build/corpus"
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  ASAN_OPTIONS=abort_on_error=1 LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp" \
    "$build/bin/$t" -max_total_time="$seconds" -print_final_stats=1 "$build/corpus/$t" >"$build/$t.log" 2>&1 &
done
wait
for t in "${targets[@]}"; do
  echo "$t: $(grep -E 'stat::number_of_executed_units' "$build/$t.log" | awk '{print $2}') executions," \
       "$(grep -c 'ERROR: ' "$build/$t.log" || true) findings"
done
