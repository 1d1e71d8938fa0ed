#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; non-zero exit on any failure.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/packages.sh
kavelo_install_missing "${KAVELO_BUILD_PACKAGES[@]}" "${KAVELO_RUN_PACKAGES[@]}" "${KAVELO_TEST_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVELO_WERROR=ON -DKAVELO_BUILD_TESTS=ON >/dev/null
cmake --build build -j2
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j2 --timeout 300

# A short fuzzing smoke run of every reader of outside input.
if command -v clang++ >/dev/null; then
  FUZZ_SECONDS=${FUZZ_SECONDS:-20} fuzz/run.sh
fi
