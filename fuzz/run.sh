#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) in build-fuzz/, writes
# the seed corpus and runs every target for a short while.
#   FUZZ_SECONDS      seconds per target (default 20)
#   KAVELO_FUZZ_BUILD build folder (default <repo>/build-fuzz)
# Extra arguments go to every libFuzzer run. Exits non-zero when a target
# crashes, leaks, hits undefined behaviour or runs out of memory; the input
# that did it is left in build-fuzz/artifacts/.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${KAVELO_FUZZ_BUILD:-$ROOT/build-fuzz}
PER_TARGET=${FUZZ_SECONDS:-20}

if ! command -v clang++ > /dev/null; then
  echo "fuzz/run.sh: clang++ is missing (Debian packages clang and libclang-rt-14-dev)" >&2
  exit 1
fi

cmake -S "$ROOT/fuzz" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ > "$BUILD.configure.log" 2>&1 \
  || { cat "$BUILD.configure.log" >&2; exit 1; }
rm -f "$BUILD.configure.log"
cmake --build "$BUILD" -j2

rm -rf "$BUILD/seeds"
"$BUILD/make_seeds" "$BUILD/seeds"

# Freed memory is held back for a while to catch late uses; a smaller hold
# keeps a run of large but legitimate pictures from looking like a leak.
export ASAN_OPTIONS="quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

status=0
mkdir -p "$BUILD/artifacts" "$BUILD/logs"
for target in tiff bmp jpeg config tifftags; do
  exe=$BUILD/fuzz_$target
  [ -x "$exe" ] || { echo "fuzz_$target: not built, skipped"; continue; }
  corpus=$BUILD/corpus/$target
  mkdir -p "$corpus"
  # Inputs that once crashed a reader run first, every time.
  seeds=$BUILD/seeds/$target
  [ "$target" = tifftags ] && seeds=$BUILD/seeds/tiff # the same files, other work
  dirs=("$corpus" "$seeds")
  regressions=$ROOT/tests/imaging/fuzz-regressions/$target
  [ -d "$regressions" ] && dirs+=("$regressions")
  log=$BUILD/logs/$target.log
  # 512 MB per input: a reader that takes far more memory than its input
  # warrants is a finding, not a pass.
  if "$exe" -max_total_time="$PER_TARGET" -rss_limit_mb=512 -timeout=60 \
       -artifact_prefix="$BUILD/artifacts/$target-" -print_final_stats=1 "$@" "${dirs[@]}" > "$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz_$target: $runs runs in ${PER_TARGET} s, no crash"
  else
    echo "fuzz_$target: FAILED (log $log)"
    grep -E '^==[0-9]+==ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 || tail -40 "$log"
    status=1
  fi
done
exit $status
