#!/bin/bash
# The advanced settings over kavelo-cli preview on an X server: the dialog
# lists the test pattern's device dialogs, its capture filter dialog shows
# the controls page, and moving the brightness slider there brightens the
# live picture (two screenshots, before and after, compared).
# Exits 77 (skipped) when the X tools are missing.
set -u
for tool in xvfb-run convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
cli="${KAVELO_BIN_DIR:?KAVELO_BIN_DIR names the folder of kavelo-cli}/kavelo-cli"
work=$(mktemp -d "${TMPDIR:-/tmp}/kavelo-xvfb-advanced-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"

preview() {
  env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/run" TMPDIR="$work" KAVELO_SYNTHETIC_VIDEO=pattern \
    timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$cli" preview --frames 15 "$@"
}
mean() { convert "$1" -colorspace Gray -format "%[fx:mean]" info:; }

preview --screenshot "$work/before.png" >/dev/null || { echo "plain preview failed"; exit 1; }
out=$(preview --dialog "Video Capture Filter" --set Brightness=230 --screenshot "$work/after.png") ||
  { echo "preview with the dialog failed: $out"; exit 1; }
echo "$out"
expect() { echo "$out" | grep -Fxq "$1" || { echo "missing: $1"; exit 1; }; }
expect "advanced settings: Video Capture Filter, Video Crossbar, Video Capture Pin"
expect "dialog: Kavelo Test Pattern Properties; pages: Device Controls, Video Decoder"
expect "Brightness: 128 -> 230"

before=$(mean "$work/before.png")
after=$(mean "$work/after.png")
echo "mean brightness before $before, after $after"
awk -v b="$before" -v a="$after" 'BEGIN { exit !(a > b + 0.15) }' || { echo "the picture did not brighten"; exit 1; }

# A dialog the device does not offer is refused with a message.
out=$(preview --dialog "Video Format" 2>&1) && { echo "an absent dialog was accepted"; exit 1; }
echo "$out" | grep -q 'offers no dialog "Video Format"' || { echo "no message for an absent dialog: $out"; exit 1; }
echo "ok"
