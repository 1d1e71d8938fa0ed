#!/usr/bin/env bash
# Builds the benchmarks in build-bench (Release) and runs them. Installs the
# peer libraries and tools they compare against. Figures are only meaningful
# on an otherwise idle machine.
#
#   bench/run.sh [THREADS [RUNS]]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
kavelo_install_missing "${KAVELO_BUILD_PACKAGES[@]}" "${KAVELO_TEST_PACKAGES[@]}" "${KAVELO_BENCH_PACKAGES[@]}"

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVELO_WERROR=ON \
  -DKAVELO_BUILD_TESTS=OFF -DKAVELO_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j2

threads=${1:-$(nproc)}
runs=${2:-7}

echo "== pixel operations (${threads} thread(s))"
build-bench/bench/bench_pixels "$threads" "$runs"
if [ "$threads" -ne 1 ]; then
  echo
  echo "== pixel operations (1 thread)"
  build-bench/bench/bench_pixels 1 "$runs"
fi

# The other areas' benchmarks: every further program in build-bench/bench.
for b in build-bench/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  case "$(basename "$b")" in bench_pixels) continue ;; esac
  echo
  echo "== $(basename "$b")"
  "$b"
done
