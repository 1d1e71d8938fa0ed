#!/usr/bin/env bash
# Builds the benchmarks in build-bench (Release) and runs them. Installs the
# peer libraries and tools they compare against. Figures are only meaningful
# on an otherwise idle machine.
#
#   bench/run.sh [THREADS [RUNS]]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
kavelo_install_missing "${KAVELO_BUILD_PACKAGES[@]}" "${KAVELO_RUN_PACKAGES[@]}" "${KAVELO_TEST_PACKAGES[@]}" "${KAVELO_BENCH_PACKAGES[@]}"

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

# kavelo-cli as whole processes against libvips on the same file, each the
# median of several runs: a resize to half size with Lanczos3, and a plain
# format change. The outputs are uncompressed on both sides (BMP, VIPS).
echo
echo "== kavelo-cli end to end against libvips (6000 x 4000 uncompressed RGB TIFF)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
vips gaussnoise "$work/noise.v" 6000 4000 --mean 128 --sigma 40
vips cast "$work/noise.v" "$work/grey.v" uchar
vips bandjoin "$work/grey.v $work/grey.v $work/grey.v" "$work/rgb.v"
vips tiffsave "$work/rgb.v" "$work/big.tif"
cli=$PWD/build-bench/bin/kavelo-cli
median_ms() { # command...: the median wall time of the command in ms
  hyperfine -N -w 1 -r "$runs" --export-csv "$work/t.csv" "$*" >/dev/null 2>&1
  awk -F, 'NR == 2 { printf "%.1f", $4 * 1000 }' "$work/t.csv"
}
pair() { # label ours peer
  local ours peer
  ours=$(median_ms $2)
  peer=$(median_ms $3)
  printf "  %-44s %9s ms   %-12s %9s ms   %5.2f x\n" "$1" "$ours" "$(echo "$3" | cut -d' ' -f1-2)" "$peer" \
    "$(awk -v a="$ours" -v b="$peer" 'BEGIN { print a / b }')"
}
cd "$work"
pair "kavelo-cli resize 3000 2000 big.tif out.bmp" "$cli resize 3000 2000 big.tif out.bmp" \
  "vips resize big.tif out.v 0.5 --kernel lanczos3"
pair "kavelo-cli convert big.tif out.bmp" "$cli convert big.tif out.bmp" "vips copy big.tif out.v"
