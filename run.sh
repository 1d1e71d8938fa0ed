#!/usr/bin/env bash
# Installs what is missing, builds (Release) and starts Kavelo.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/packages.sh
kavelo_install_missing "${KAVELO_BUILD_PACKAGES[@]}"
# Only the program: the tests and GoogleTest are for ./test.sh.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVELO_BUILD_TESTS=OFF >/dev/null
cmake --build build -j2
exec build/bin/Kavelo "$@"
