#!/usr/bin/env bash
# Installs what is missing, builds the kit, registers libvideo.so and runs its main job:
# a sender on the test-pattern camera and a client showing it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
build=build/release
"$build/bin/regsvr" "$build/lib/libvideo.so"

exec bash tools/run-kit.sh "$build"
