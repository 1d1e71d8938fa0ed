#!/usr/bin/env bash
# Installs what is missing, builds (Release) and starts Kavelo.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/packages.sh
kavelo_install_missing "${KAVELO_BUILD_PACKAGES[@]}" "${KAVELO_RUN_PACKAGES[@]}"
# Only the program: the tests and GoogleTest are for ./test.sh.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVELO_BUILD_TESTS=OFF >/dev/null
cmake --build build -j2
# The camera: the libgphoto2 bridge when it finds a camera, else the simulator.
if [ -z "${KAVELO_TARNDLL:-}" ] &&
   [ "$(KAVELO_TARNDLL="$PWD/build/bin/libTarnDLL.so" build/bin/kavelo-cli camera count 2>/dev/null || echo 0)" = 0 ]; then
  echo "No camera found through libgphoto2: Kavelo uses the camera simulator."
  export KAVELO_TARNDLL="$PWD/build/bin/libTarnDLL-sim.so"
fi

# Live video: with no capture device, the synthetic test pattern stands in.
if [ -z "${KAVELO_SYNTHETIC_VIDEO+set}" ] && ! build/bin/kavelo-cli devices >/dev/null 2>&1; then
  export KAVELO_SYNTHETIC_VIDEO=1
  echo "No video capture device found: the live video shows the test pattern (KAVELO_SYNTHETIC_VIDEO=1)."
fi

exec build/bin/Kavelo "$@"
