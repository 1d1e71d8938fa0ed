#!/bin/bash
# kavelo-cli's live video commands on the synthetic devices: the device list,
# frames taken as pictures, and failures that end with their message and
# exit status 1.
set -u
cli="${KAVELO_BIN_DIR:?KAVELO_BIN_DIR names the folder of kavelo-cli}/kavelo-cli"
work=$(mktemp -d "${TMPDIR:-/tmp}/kavelo-cli-capture-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
unset KAVELO_SYNTHETIC_VIDEO_FAIL

fail() { echo "FAIL: $*"; exit 1; }
# Width x height from a BMP's header.
bmp_size() { od -An -t d4 -j 18 -N 8 "$1" | awk '{ print $1 "x" ($2 < 0 ? -$2 : $2) }'; }
# Runs kavelo-cli; sets status and keeps standard error in $work/err.
run() { "$cli" "$@" >"$work/out" 2>"$work/err"; status=$?; }

export KAVELO_SYNTHETIC_VIDEO=pattern,usb2,pattern
expected="Kavelo Test Pattern
  YUY2 320x240 25 30 fps
  YUY2 640x480 25 30 fps
  YUY2 720x576 25 30 fps
  RGB24 640x480 25 30 fps
USB 2.0 Capture
  YUY2 720x576 25 30 fps
  YUY2 720x480 25 30 fps
  YUY2 640x480 25 30 fps
  YUY2 352x288 25 30 fps
  YUY2 320x240 25 30 fps
Kavelo Test Pattern (2)
  YUY2 320x240 25 30 fps
  YUY2 640x480 25 30 fps
  YUY2 720x576 25 30 fps
  RGB24 640x480 25 30 fps"
run devices
[ $status -eq 0 ] || fail "devices: exit $status: $(cat "$work/err")"
[ "$(cat "$work/out")" = "$expected" ] || { diff <(echo "$expected") "$work/out"; fail "device list"; }

KAVELO_SYNTHETIC_VIDEO= run devices
[ $status -eq 1 ] && grep -q "no video capture device found" "$work/err" || fail "no devices: exit $status"

# The first device in the mode chosen (its largest); two pictures of the moving pattern differ.
run grab "$work/a.bmp"
[ $status -eq 0 ] || fail "grab: exit $status: $(cat "$work/err")"
[ "$(bmp_size "$work/a.bmp")" = 720x576 ] || fail "grab size $(bmp_size "$work/a.bmp")"
run grab "$work/b.bmp"
[ $status -eq 0 ] || fail "second grab: exit $status"
cmp -s "$work/a.bmp" "$work/b.bmp" && fail "two grabs gave the same picture"

run grab --device "USB 2.0 Capture" --mode 352x288 "$work/c.bmp"
[ $status -eq 0 ] && [ "$(bmp_size "$work/c.bmp")" = 352x288 ] || fail "grab of a named device and mode: $(cat "$work/err")"
run grab --mode 320x240 --quality 80 "$work/d.jpg"
[ $status -eq 0 ] && [ "$(od -An -tx1 -N3 "$work/d.jpg" | tr -d ' ')" = ffd8ff ] || fail "JPEG grab"
KAVELO_SYNTHETIC_VIDEO=dv run grab --mode 88x72 "$work/e.bmp"
[ $status -eq 0 ] && [ "$(bmp_size "$work/e.bmp")" = 88x72 ] || fail "DV grab at DC resolution: $(cat "$work/err")"

run grab --device "Kavelo Test Pattern (3)" "$work/x.bmp"
[ $status -eq 1 ] && grep -q 'no video capture device is called "Kavelo Test Pattern (3)"' "$work/err" || fail "unknown device"
run grab --mode 100x100 "$work/x.bmp"
[ $status -eq 1 ] && grep -q "no mode of 100x100" "$work/err" || fail "unknown mode"
KAVELO_SYNTHETIC_VIDEO_FAIL=run run grab "$work/x.bmp"
[ $status -eq 1 ] && grep -qx "kavelo-cli: DirectShow - Capture: Error 80004005: Cannot run preview graph!" "$work/err" \
  || fail "failing device: exit $status: $(cat "$work/err")"
KAVELO_SYNTHETIC_VIDEO_FAIL=lost-after=1 run grab "$work/x.bmp"
[ $status -eq 1 ] && grep -q "Video device has been disconnected." "$work/err" && grep -q "no picture arrived" "$work/err" \
  || fail "device lost: exit $status: $(cat "$work/err")"
[ -e "$work/x.bmp" ] && fail "a failed grab left a file"

run grab
[ $status -eq 2 ] || fail "grab without OUT: exit $status"
run grab "$work/x.png"
[ $status -eq 2 ] || fail "grab to PNG: exit $status"
run grab --quality 80 "$work/x.bmp"
[ $status -eq 2 ] || fail "--quality for BMP: exit $status"
echo "ok"
