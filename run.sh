#!/usr/bin/env bash
# Installs what is missing, builds (Release) and starts Kavelo.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/packages.sh
kavelo_install_missing "${KAVELO_BUILD_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2
exec build/bin/Kavelo "$@"
