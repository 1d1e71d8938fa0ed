#!/bin/bash
# The fake V4L2 device personalities as a real V4L2 client sees them: v4l2-ctl
# (v4l-utils) reads, lists and streams from each through the preload library,
# the frames have the size, format and brightness each driver's would have,
# MJPEG frames decode with djpeg in spite of their padding, the stk1160 size
# follows its standard and another standard is refused while buffers exist,
# the node of the user outside group video fails with "Permission denied";
# and kavelo-cli lists the devices it can use and takes a picture from each.
set -u
preload="${KAVELO_PRELOAD:?KAVELO_PRELOAD names libfakev4l2-preload.so}"
cli="${KAVELO_BIN_DIR:?KAVELO_BIN_DIR names the folder of kavelo-cli}/kavelo-cli"
command -v v4l2-ctl >/dev/null || { echo "v4l2-ctl (v4l-utils) is not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kavelo-v4l2ctl-XXXXXX")
trap 'rm -rf "$work"' EXIT
export KAVELO_HOME=$work
unset KAVELO_SYNTHETIC_VIDEO

fail() { echo "FAIL: $*"; exit 1; }
devices=uvc-webcam,jpeg-fourcc,stk1160,mono-camera,nv12-only,multiplanar,eacces,stk1160:busy
# Runs v4l2-ctl on the fake devices; output in $work/out, status in $status.
ctl() { KAVELO_FAKE_V4L2=$devices LD_PRELOAD=$preload v4l2-ctl "$@" >"$work/out" 2>&1; status=$?; }
# The mean of every step-th byte of a file from an offset, over count bytes (rounded).
mean_bytes() { od -An -tu1 -v -j "$2" -N "$4" "$1" | awk -v step="$3" '{ for (i = 1; i <= NF; i++) if (n++ % step == 0) { s += $i; c++ } } END { printf "%d", s / c + 0.5 }'; }
# Counts a two-byte JPEG marker in a file (entropy-coded data never holds one).
markers() { od -An -tx1 -v "$1" | tr -s ' \n' '  ' | grep -o "ff $2" | wc -l; }

# node driver card fourcc width height bytes-per-frame luma-offset luma-step
table="0 uvcvideo|USB_2.0_Camera MJPG 1920 1080 0 0 0
1 uvcvideo|USB_2.0_Camera JPEG 1920 1080 0 0 0
2 stk1160|stk1160 UYVY 720 480 691200 1 2
3 uvcvideo|USB_Monochrome_Camera GREY 1280 960 1228800 0 1
4 uvcvideo|HD_USB_Camera NV12 1280 720 1382400 0 1
5 vivid|vivid YUYV 640 480 614400 0 2"
while read -r n names fourcc width height bytes offset step; do
  driver=${names%%|*}
  card=${names#*|}
  card=${card//_/ }
  dev=/dev/video$n
  ctl -d $dev --all
  [ $status -eq 0 ] || fail "$dev --all: $(cat "$work/out")"
  grep -q "Driver name *: $driver\$" "$work/out" && grep -q "Card type *: $card\$" "$work/out" || fail "$dev --all: $(head -5 "$work/out")"
  grep -q "Pixel Format *: '$fourcc'" "$work/out" || fail "$dev format: $(grep -A3 'Format Video' "$work/out")"
  ctl -d $dev --list-formats-ext
  [ $status -eq 0 ] && grep -q "'$fourcc'" "$work/out" || fail "$dev --list-formats-ext: $(cat "$work/out")"

  # --stream-no-query keeps the standard the device has (else v4l2-ctl sets the detected one).
  ctl -d $dev --stream-mmap --stream-count=3 --stream-no-query --stream-to="$work/s$n.raw"
  [ $status -eq 0 ] || fail "$dev streaming: $(cat "$work/out")"
  if [ "$bytes" -gt 0 ]; then
    size=$(stat -c %s "$work/s$n.raw")
    [ "$size" -eq $((3 * bytes)) ] || fail "$dev: $size bytes for 3 frames of $bytes"
    # The first frame shows frame 0's mean luma, 40; the second 56.
    [ "$(mean_bytes "$work/s$n.raw" $offset $step $((width * height * step)))" -eq 40 ] || fail "$dev: mean luma of frame 0"
    [ "$(mean_bytes "$work/s$n.raw" $((bytes + offset)) $step $((width * height * step)))" -eq 56 ] || fail "$dev: mean luma of frame 1"
  fi
done <<<"$table"

# The webcam's MJPEG frames: real JPEGs with zeros before the end marker, read
# by djpeg with a warning (exit status 2), and every tenth cut short.
for n in 0 1; do
  ctl -d /dev/video$n --stream-mmap --stream-count=1 --stream-to="$work/f$n.jpg"
  [ $status -eq 0 ] || fail "/dev/video$n JPEG frame"
  [ "$(tail -c 12 "$work/f$n.jpg" | od -An -tx1 | tr -d ' \n')" = 00000000000000000000ffd9 ] || fail "/dev/video$n: no padding before EOI"
  djpeg -grayscale -outfile "$work/f$n.pgm" "$work/f$n.jpg" 2>"$work/err"
  djpeg_status=$?
  [ $djpeg_status -eq 0 ] || [ $djpeg_status -eq 2 ] || fail "djpeg: exit $djpeg_status: $(cat "$work/err")"
  grep -q "extraneous bytes before marker 0xd9" "$work/err" || fail "djpeg did not see the padding: $(cat "$work/err")"
  [ "$(head -c 20 "$work/f$n.pgm" | sed -n 2p)" = "1920 1080" ] || fail "JPEG frame size"
  mean=$(mean_bytes "$work/f$n.pgm" 17 1 $((1920 * 1080)))
  [ "$mean" -ge 38 ] && [ "$mean" -le 42 ] || fail "JPEG frame mean luma $mean, not about 40"
done
ctl -d /dev/video0 --stream-mmap --stream-count=10 --stream-to="$work/ten.mjpg"
[ "$(markers "$work/ten.mjpg" d8)" -eq 10 ] && [ "$(markers "$work/ten.mjpg" d9)" -eq 9 ] || fail "the tenth MJPEG frame should end early"

# A webcam at YUYV 1920x1080 runs at 5 frames a second, at 640x480 at 30.
ctl -d /dev/video0 --set-fmt-video=width=1920,height=1080,pixelformat=YUYV --get-parm
grep -q "Frames per second: 5.000" "$work/out" || fail "YUYV 1080p rate: $(cat "$work/out")"
ctl -d /dev/video0 --set-fmt-video=width=640,height=480,pixelformat=YUYV --get-parm
grep -q "Frames per second: 30.000" "$work/out" || fail "YUYV 480p rate: $(cat "$work/out")"

# stk1160: the inputs and standards of the driver; the size follows the standard.
ctl -d /dev/video2 --list-inputs
for input in Composite0 Composite1 Composite2 Composite3 S-Video; do
  grep -q "Name *: $input\$" "$work/out" || fail "stk1160 input $input: $(cat "$work/out")"
done
ctl -d /dev/video2 --list-standards
grep -q "Name *: PAL\$" "$work/out" && grep -q "Name *: NTSC-M\$" "$work/out" && grep -q "Name *: SECAM-Lc\$" "$work/out" \
  || fail "stk1160 standards: $(grep Name "$work/out" | head)"
ctl -d /dev/video2 --set-standard=pal --get-fmt-video
grep -q "Width/Height *: 720/576" "$work/out" || fail "PAL size: $(cat "$work/out")"
ctl -d /dev/video2 --set-standard=pal --stream-mmap --stream-count=2 --stream-no-query --stream-to="$work/pal.raw"
[ "$(stat -c %s "$work/pal.raw")" -eq $((2 * 720 * 576 * 2)) ] || fail "PAL frames"
# Streaming as v4l2-ctl does by default sets the standard the decoder detects: a PAL camera.
ctl -d /dev/video2 --stream-mmap --stream-count=1 --stream-to="$work/detected.raw"
[ "$(stat -c %s "$work/detected.raw")" -eq $((720 * 576 * 2)) ] || fail "detected standard's frames"
# Another program streams from /dev/video7: another standard is refused, as vidioc_s_std does.
ctl -d /dev/video7 --set-standard=pal
[ $status -ne 0 ] && grep -q "VIDIOC_S_STD: failed: Device or resource busy" "$work/out" || fail "S_STD on a busy stk1160: $(cat "$work/out")"
ctl -d /dev/video7 --set-standard=ntsc-m
[ $status -eq 0 ] || fail "the standard it has is fine on a busy stk1160: $(cat "$work/out")"
ctl -d /dev/video7 --set-input=4
[ $status -eq 0 ] || fail "S_INPUT on a busy stk1160: $(cat "$work/out")"

# The multi-planar node.
ctl -d /dev/video5 --all
grep -q "Video Capture Multiplanar" "$work/out" || fail "multiplanar caps: $(head -15 "$work/out")"

# The user outside group video.
ctl -d /dev/video6 --all
[ $status -ne 0 ] && grep -q "Failed to open /dev/video6: Permission denied" "$work/out" || fail "eacces: $(cat "$work/out")"

# kavelo-cli lists the devices it can use (our program, as it is).
KAVELO_FAKE_V4L2=$devices LD_PRELOAD=$preload "$cli" devices >"$work/out" 2>&1 || fail "kavelo-cli devices: $(cat "$work/out")"
for name in "USB 2.0 Camera" "stk1160" "USB Monochrome Camera" "HD USB Camera"; do
  grep -qx "$name" "$work/out" || fail "kavelo-cli devices lacks $name: $(grep -v '^ ' "$work/out")"
done
grep -q "UYVY 720x480" "$work/out" || fail "kavelo-cli: the stk1160 mode"
grep -qx "vivid" "$work/out" || fail "kavelo-cli: the multi-planar node is not listed"
grep -q "/dev/video6 cannot be opened: Permission denied" "$work/out" || fail "kavelo-cli: the node it may not open is not named"

# kavelo-cli takes a picture from each, in the mode it chooses by itself: the
# size, and a picture that is not black (the frames' mean luma is 40 or more).
# device name, size
grabs="USB 2.0 Camera|1920x1080
USB 2.0 Camera (2)|1920x1080
stk1160|720x480
USB Monochrome Camera|1280x960
HD USB Camera|1280x720
vivid|1280x720"
while IFS='|' read -r name size; do
  KAVELO_FAKE_V4L2=$devices LD_PRELOAD=$preload "$cli" grab --device "$name" "$work/g.bmp" >"$work/out" 2>&1 \
    || fail "kavelo-cli grab from $name: $(cat "$work/out")"
  got=$(od -An -t d4 -j 18 -N 8 "$work/g.bmp" | awk '{ print $1 "x" ($2 < 0 ? -$2 : $2) }')
  [ "$got" = "$size" ] || fail "kavelo-cli grab from $name: $got, not $size"
  mean=$(mean_bytes "$work/g.bmp" 54 1 200000)
  [ "$mean" -ge 20 ] || fail "kavelo-cli grab from $name: mean brightness $mean"
done <<<"$grabs"
echo "ok"
