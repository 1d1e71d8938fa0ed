#!/bin/bash
# kavelo-cli preview with the focus and exposure aids on an X server: the
# sharpness meter's bar and the clipped-highlights tint are drawn over the
# live video in a real window.
# Exits 77 (skipped) when the X tools are missing.
set -u
for tool in xvfb-run convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
cli="${KAVELO_BIN_DIR:?KAVELO_BIN_DIR names the folder of kavelo-cli}/kavelo-cli"
work=$(mktemp -d "${TMPDIR:-/tmp}/kavelo-xvfb-aid-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"

run_preview() {
  local shot=$1
  shift
  env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/run" TMPDIR="$work" KAVELO_SYNTHETIC_VIDEO=pattern \
    timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$cli" preview --frames 30 --screenshot "$shot" "$@"
}
out=$(run_preview "$work/aid.png" --aid focus,exposure) || { echo "preview with the aids failed: $out"; exit 1; }
echo "$out" | grep -Eq "^shown [0-9]+ frames" || { echo "no frames shown: $out"; exit 1; }
run_preview "$work/plain.png" >/dev/null || { echo "plain preview failed"; exit 1; }

# The meter's bar (green, filled to the best mark) at the bottom left; the plain video has grey there.
bar() { convert "$1" -crop 60x4+20+557 +repage -format "%[fx:mean.g > 0.7 && mean.r < 0.5 ? 1 : 0]" info:; }
[ "$(bar "$work/aid.png")" = 1 ] || { echo "no sharpness meter over the video"; exit 1; }
[ "$(bar "$work/plain.png")" = 0 ] || { echo "a meter without the aid"; exit 1; }
# The white caption is clipped: tinted magenta (green gone) with the exposure aid.
caption() { convert "$1" -crop 200x12+4+4 +repage -format "%[fx:maxima.g > 0.9 ? 1 : 0]" info:; }
[ "$(caption "$work/plain.png")" = 1 ] || { echo "no white caption in the plain video"; exit 1; }
[ "$(caption "$work/aid.png")" = 0 ] || { echo "the clipped caption is not tinted"; exit 1; }
if ! echo "$(${cli} preview --aid sharp 2>&1)" | grep -q "aid takes focus, exposure"; then
  echo "a wrong --aid is not refused with its message"
  exit 1
fi
echo "ok"
