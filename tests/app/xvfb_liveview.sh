#!/bin/bash
# End to end: Kavelo under Xvfb with the simulated camera and no capture
# device at all (the fake V4L2 layer with no devices hides the machine's own).
# The camera panel connects and shows the camera's own live view, moving;
# Ctrl+Enter captures and the picture reaches the main window; the live view
# moves again afterwards; no video error is shown. Exits 77 (skipped) when
# the X tools are missing.
set -u
SKIP=77
for tool in xvfb-run xwininfo xdotool import convert compare; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit $SKIP; }
done
bin_dir=${KAVELO_BIN_DIR:-}
preload=${KAVELO_PRELOAD:-}
[ -n "$bin_dir" ] && [ -x "$bin_dir/Kavelo" ] && [ -f "$bin_dir/libTarnDLL-sim.so" ] ||
  { echo "KAVELO_BIN_DIR does not hold Kavelo and the simulated camera"; exit 1; }
[ -f "$preload" ] || { echo "KAVELO_PRELOAD does not name libfakev4l2-preload.so"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kavelo-xvfb-liveview-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run" "$work/saved"
chmod 700 "$work/run"
# Camera type 3, no video device configured.
printf "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n    <General CameraType='3'/>\r\n    <Folders SaveFolder='%s'/>\r\n  </Kavelo>\r\n</XML>" \
  "$work/saved" >"$work/home/config.xml"

export KAVELO_XVFB_WAITS="$(cd "$(dirname "$0")" && pwd)/xvfb_waits.sh"
cat >"$work/inner.sh" <<'INNER'
#!/bin/bash
set -u
work=$1 bin_dir=$2 preload=$3
main_caption="Kavelo - Image Editing and Saving"
panel_caption="Digital camera control panel - PELION M40"

. "$KAVELO_XVFB_WAITS" # find_window, wait_for_text
fail() {
  echo "FAILED: $*"
  echo "--- program output"; cat "$work/kavelo.log"
  echo "--- messages"; cat "$work/messages.log" 2>/dev/null
  kill -9 "$pid" 2>/dev/null
  exit 1
}
# Waits up to 60 seconds until two screenshots of window $1 half a second
# apart differ and are not of one colour: the live view moves on screen.
wait_moving() {
  local deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    import -window "$1" "$work/a.png" 2>/dev/null
    sleep 0.5
    import -window "$1" "$work/b.png" 2>/dev/null
    if [ -s "$work/a.png" ] && [ -s "$work/b.png" ]; then
      spread=$(convert "$work/b.png" -format "%[fx:standard_deviation > 0.02 ? 1 : 0]" info:)
      ae=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)
      [ "$spread" = 1 ] && [ "$ae" != 0 ] && return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
  done
  return 1
}

export KAVELO_HOME="$work/home/" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
export KAVELO_MESSAGE_LOG="$work/messages.log" KAVELO_TARNDLL="$bin_dir/libTarnDLL-sim.so" KAVELO_SIM="rate=4000000;lvfps=30"
unset KAVELO_SYNTHETIC_VIDEO
KAVELO_FAKE_V4L2= LD_PRELOAD="$preload" "$bin_dir/Kavelo" >"$work/kavelo.log" 2>&1 &
pid=$!

panel=$(find_window 60 "$panel_caption") || fail "no camera panel"
wait_moving "$panel" || fail "the live view does not move on the panel"
echo "camera panel $panel shows the live view"

xdotool windowfocus --sync "$panel" key ctrl+Return
find_window 60 "$main_caption - [A-Z]{3}[0-9]{5}\.jpg" >/dev/null || fail "no captured picture in the main window"
wait_moving "$panel" || fail "the live view did not come back after the capture"
echo "captured; the live view moves again"
if grep -qE "Video device|Cannot run|Error" "$work/messages.log" 2>/dev/null; then
  fail "a video error was shown"
fi
kill -9 "$pid"
exit 0
INNER
chmod +x "$work/inner.sh"

timeout 200 xvfb-run -a -s "-screen 0 1280x1024x24" "$work/inner.sh" "$work" "$bin_dir" "$preload"
