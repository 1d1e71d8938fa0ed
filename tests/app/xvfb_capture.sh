#!/bin/bash
# End to end: Kavelo under Xvfb with the simulated camera and the synthetic
# live video. The camera panel connects; Ctrl+Enter captures; the main window
# shows the picture under the camera's file name; saving it unchanged writes
# exactly the bytes the camera delivered. A second capture loses the camera
# halfway through the download: the message says so and the first picture
# stays. With the argument "gphoto2" the camera is the libgphoto2 bridge
# talking to the PTP/IP test camera, and the run ends after the first
# capture. Exits 77 (skipped) when the X tools are missing.
set -u
mode=${1:-sim}

SKIP=77
for tool in xvfb-run xwininfo xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit $SKIP; }
done
bin_dir=${KAVELO_BIN_DIR:-}
[ -n "$bin_dir" ] && [ -x "$bin_dir/Kavelo" ] && [ -f "$bin_dir/libTarnDLL-sim.so" ] && [ -f "$bin_dir/libTarnDLL.so" ] ||
  { echo "KAVELO_BIN_DIR does not hold Kavelo and the camera libraries"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kavelo-xvfb-capture-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run" "$work/saved" "$work/delivered"
chmod 700 "$work/run"

# Camera type 3, the test pattern as the capture device, pictures saved to saved/.
printf "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n    <General CameraType='3' CapSource='Kavelo Test Pattern'/>\r\n    <Folders SaveFolder='%s'/>\r\n  </Kavelo>\r\n</XML>" \
  "$work/saved" >"$work/home/config.xml"

# A small picture to start with (an 8-bit BMP of one grey), replaced by the capture.
W=64 H=48
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
{
  printf 'BM'; le32 $((58 + W * H)); le32 0; le32 58
  le32 40; le32 $W; le32 $H; le16 1; le16 8; le32 0; le32 $((W * H)); le32 2835; le32 2835; le32 1; le32 0
  printf '\x80\x80\x80\x00'
  head -c $((W * H)) /dev/zero
} >"$work/specimen.bmp"

export KAVELO_XVFB_WAITS="$(cd "$(dirname "$0")" && pwd)/xvfb_waits.sh"
cat >"$work/inner.sh" <<'INNER'
#!/bin/bash
set -u
work=$1 bin_dir=$2 mode=$3
main_caption="Kavelo - Image Editing and Saving"
panel_caption="Digital camera control panel - PELION M40"
camera=

. "$KAVELO_XVFB_WAITS" # find_window, wait_for_text
fail() {
  echo "FAILED: $*"
  echo "--- program output"; cat "$work/kavelo.log"
  echo "--- messages"; cat "$work/messages.log" 2>/dev/null
  echo "--- camera panel log"; cat "$work/home/KVTest.log" 2>/dev/null
  kill -9 "$pid" 2>/dev/null
  [ -n "$camera" ] && kill "$camera" 2>/dev/null
  exit 1
}

export KAVELO_HOME="$work/home/" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
export KAVELO_SYNTHETIC_VIDEO=pattern KAVELO_MESSAGE_LOG="$work/messages.log"
if [ "$mode" = gphoto2 ]; then
  # The PTP/IP camera prints the port for the bridge once it listens.
  "$bin_dir/kavelo-ptpip-camera" "stored=2;rate=4000000" >"$work/camera.out" 2>&1 &
  camera=$! pid=$camera
  wait_for_text 30 "$work/camera.out" "KAVELO_GPHOTO2_PORT=" || fail "the PTP/IP camera did not start"
  export "$(grep -o 'KAVELO_GPHOTO2_PORT=[^ ]*' "$work/camera.out")"
  export KAVELO_TARNDLL="$bin_dir/libTarnDLL.so"
else
  export KAVELO_TARNDLL="$bin_dir/libTarnDLL-sim.so"
  export KAVELO_SIM="rate=4000000;record=$work/delivered;vanish_in_transfer=2"
fi
# DEBUG keeps the camera panel's log, which tells when the connection is made.
"$bin_dir/Kavelo" DEBUG "$work/specimen.bmp" >"$work/kavelo.log" 2>&1 &
pid=$!

find_window 60 "$main_caption - specimen\.bmp" >/dev/null || fail "the main window did not open the picture"
panel=$(find_window 60 "$panel_caption") || fail "no camera panel"
# The connection ends by switching the camera's live image on.
wait_for_text 60 "$work/home/KVTest.log" ": LCD" || fail "the camera did not connect"
echo "camera panel $panel connected"

# 1. Ctrl+Enter on the panel: the picture arrives in the main window.
xdotool windowfocus --sync "$panel" key ctrl+Return
main=$(find_window 60 "$main_caption - [A-Z]{3}[0-9]{5}\.jpg") || fail "no captured picture in the main window"
name=$(xwininfo -id "$main" | sed -n 's/.*"Kavelo - Image Editing and Saving - \([A-Z]*[0-9]*\.jpg\)".*/\1/p')
if [ "$mode" = gphoto2 ]; then
  echo "captured $name through libgphoto2 over PTP/IP"
  kill "$camera"
  # Now the camera is gone: the panel notices, the picture stays.
  wait_for_text 30 "$work/messages.log" "Camera has been disconnected." || fail "the camera's going was not noticed"
  find_window 1 "$main_caption - $name" >/dev/null || fail "the picture is no longer shown"
  echo "camera switched off: the panel noticed; $name still shown"
  kill -9 "$pid"
  exit 0
fi
delivered="$work/delivered/${name%.jpg}.JPG"
[ -s "$delivered" ] || fail "the camera delivered no $delivered"
echo "captured $name"

# 2. Saved unchanged: the camera's own bytes.
xdotool windowfocus --sync "$main" key ctrl+s
dialog=$(find_window 30 "Save image") || fail "no save dialog"
# Return takes the name offered (the camera's) in the start folder; the
# dialog may still be getting ready, so it is pressed until the file is there.
deadline=$((SECONDS + 30))
while [ ! -s "$work/saved/$name" ] && [ $SECONDS -lt $deadline ]; do
  xdotool windowfocus --sync "$dialog" key Return 2>/dev/null
  sleep 0.3
done
[ -s "$work/saved/$name" ] || fail "nothing saved as $work/saved/$name"
cmp "$work/saved/$name" "$delivered" || fail "the saved file differs from the camera's bytes"
echo "saved $name: $(stat -c %s "$work/saved/$name") bytes, the camera's own"

# 3. The camera vanishes halfway through the next download.
xdotool windowfocus --sync "$panel" key ctrl+Return
wait_for_text 60 "$work/messages.log" "Camera has been disconnected." || fail "no disconnection message"
find_window 1 "$main_caption - $name" >/dev/null || fail "the first picture is no longer shown"
[ "$(ls "$work/delivered" | wc -l)" = 1 ] || fail "a second picture was delivered"
echo "camera lost in the download; $name still shown"

# The end: the picture is saved, so the window closes at once; the panel's
# live image settings reach config.xml.
kill -TERM "$pid"
deadline=$((SECONDS + 30))
while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "Kavelo did not end"
wait "$pid"
status=$?
grep -q "VCapSource='Kavelo Test Pattern'" "$work/home/config.xml" || fail "the live image settings were not stored"
echo "exit status $status"
exit $status
INNER
chmod +x "$work/inner.sh"

timeout 200 xvfb-run -a -s "-screen 0 1280x1024x24" "$work/inner.sh" "$work" "$bin_dir" "$mode"
