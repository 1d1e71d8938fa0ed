#!/bin/bash
# kavelo-cli preview on an X server: the live video of the test pattern is on
# the screen, moving, and the window ends after the frames asked for.
# Exits 77 (skipped) when the X tools are missing.
set -u
for tool in xvfb-run convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
cli="${KAVELO_BIN_DIR:?KAVELO_BIN_DIR names the folder of kavelo-cli}/kavelo-cli"
work=$(mktemp -d "${TMPDIR:-/tmp}/kavelo-xvfb-preview-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"

run_preview() {
  env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/run" TMPDIR="$work" KAVELO_SYNTHETIC_VIDEO=pattern \
    timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$cli" preview --frames 30 --screenshot "$1"
}
out=$(run_preview "$work/first.png") || { echo "preview failed: $out"; exit 1; }
echo "$out"
echo "$out" | grep -Eq "^shown 30 frames" || { echo "not 30 frames shown"; exit 1; }
size=$(convert "$work/first.png" -format "%wx%h" info:)
[ "$size" = 720x576 ] || { echo "window of $size, not the pattern's 720x576"; exit 1; }
# Not one colour: the bars and the counter are on the screen.
spread=$(convert "$work/first.png" -format "%[fx:standard_deviation > 0.1 ? 1 : 0]" info:)
[ "$spread" = 1 ] || { echo "the screen shows one colour"; exit 1; }
run_preview "$work/second.png" >/dev/null || { echo "second preview failed"; exit 1; }
compare -metric AE "$work/first.png" "$work/second.png" null: 2>"$work/ae"
[ "$(cat "$work/ae")" != 0 ] || { echo "two previews showed the same picture"; exit 1; }
echo "ok"
