#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs the whole
# suite: the dev build (followed by a short fuzzing run of the JSON parser),
# the console, API and stand-in suites under ThreadSanitizer, then the whole
# suite under AddressSanitizer + UBSan. The configurations are the presets of
# CMakePresets.json; each builds in build-<preset>/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake --preset dev -DVKR_WERROR=ON
cmake --build --preset dev -j"$jobs"
ctest --preset dev -j"$jobs"
scripts/fuzz.sh

# Only the console, API and stand-in tests: they are where threads meet
# (reader, key rewrite, polling, the stand-in's websocket sessions); building
# the rest under TSan would double the CI time. One stand-in test is left out:
# under TSan a SIGTERM sent during the start delay is at times never handled.
cmake --preset tsan -DVKR_WERROR=ON
cmake --build --preset tsan -j"$jobs"
ctest --preset tsan -j"$jobs"

cmake --preset asan -DVKR_WERROR=ON
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"
