#!/bin/bash
# End to end: a focus stack in Kavelo under Xvfb with the simulated camera.
# Ctrl+K opens the panel's Stack window; with collecting on, two captures go
# into a series folder in the save folder instead of the main window. Fusing
# is cancelled while enfuse runs: the tool stops and the main window keeps its
# picture. Fused again, the result arrives in the main window under the series
# folder's name. Exits 77 (skipped) when the X tools or the stacking tools are
# missing.
set -u

SKIP=77
for tool in xvfb-run xwininfo xdotool align_image_stack enfuse; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit $SKIP; }
done
bin_dir=${KAVELO_BIN_DIR:-}
[ -n "$bin_dir" ] && [ -x "$bin_dir/Kavelo" ] && [ -f "$bin_dir/libTarnDLL-sim.so" ] ||
  { echo "KAVELO_BIN_DIR does not hold Kavelo and the camera simulator"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kavelo-xvfb-stack-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run" "$work/saved" "$work/tools"
chmod 700 "$work/run"

printf "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n    <General CameraType='3' CapSource='Kavelo Test Pattern'/>\r\n    <Folders SaveFolder='%s'/>\r\n  </Kavelo>\r\n</XML>" \
  "$work/saved" >"$work/home/config.xml"

# enfuse as installed, or one that waits for ever while the file "hang" is there.
cat >"$work/tools/enfuse" <<TOOL
#!/bin/sh
if [ -e "$work/hang" ]; then
  echo \$\$ > "$work/enfuse.pid"
  exec sleep 600
fi
exec "$(command -v enfuse)" "\$@"
TOOL
chmod +x "$work/tools/enfuse"
touch "$work/hang"

# A small picture to start with: an 8-bit BMP of one grey.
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
work=$1 bin_dir=$2
main_caption="Kavelo - Image Editing and Saving"
panel_caption="Digital camera control panel - PELION M40"

. "$KAVELO_XVFB_WAITS" # find_window, wait_for_text
# Waits up to $1 seconds for the command $2... to succeed.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  while [ $SECONDS -lt $deadline ]; do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
shots() { ls "$work"/saved/stack-*/ 2>/dev/null | wc -l; }
has_shots() { [ "$(shots)" = "$1" ]; }
fail() {
  echo "FAILED: $*"
  echo "--- program output"; cat "$work/kavelo.log"
  echo "--- messages"; cat "$work/messages.log" 2>/dev/null
  echo "--- saved"; ls -lR "$work/saved"
  kill -9 "$pid" 2>/dev/null
  exit 1
}

export KAVELO_HOME="$work/home/" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
export KAVELO_SYNTHETIC_VIDEO=pattern KAVELO_MESSAGE_LOG="$work/messages.log"
export KAVELO_TARNDLL="$bin_dir/libTarnDLL-sim.so" KAVELO_SIM="rate=4000000;scene=depth"
export KAVELO_STACK_TOOLS="$work/tools"
"$bin_dir/Kavelo" DEBUG "$work/specimen.bmp" >"$work/kavelo.log" 2>&1 &
pid=$!

find_window 60 "$main_caption - specimen\.bmp" >/dev/null || fail "the main window did not open the picture"
panel=$(find_window 60 "$panel_caption") || fail "no camera panel"
wait_for_text 60 "$work/home/KVTest.log" ": LCD" || fail "the camera did not connect"

# 1. The Stack window; collecting on; two captures into the series.
xdotool windowfocus --sync "$panel" key ctrl+k
stack=$(find_window 30 "Focus stacking") || fail "Ctrl+K opened no Stack window"
xdotool windowfocus --sync "$stack" key alt+e
for n in 1 2; do
  xdotool windowfocus --sync "$panel" key ctrl+Return
  wait_until 60 has_shots $n || fail "capture $n did not go into the series"
done
find_window 1 "$main_caption - specimen\.bmp" >/dev/null || fail "a capture of the series reached the main window"
folder=$(basename "$(ls -d "$work"/saved/stack-*)")
echo "2 shots in $folder"

# 2. Fuse, cancelled while enfuse runs.
xdotool windowfocus --sync "$stack" key alt+f
wait_until 60 test -s "$work/enfuse.pid" || fail "enfuse did not start"
tool=$(cat "$work/enfuse.pid")
xdotool key Escape
wait_until 30 bash -c "! kill -0 $tool 2>/dev/null" || fail "Cancel did not stop enfuse"
find_window 1 "$main_caption - specimen\.bmp" >/dev/null || fail "the main window's picture changed"
echo "cancelled: enfuse stopped, the main window kept specimen.bmp"

# 3. Fused: the result in the main window under the folder's name; the shots stay.
rm "$work/hang"
xdotool windowfocus --sync "$stack" key alt+f
find_window 120 "$main_caption - $folder\.jpg" >/dev/null || fail "no fused picture in the main window"
[ "$(shots)" = 2 ] || fail "the shots did not stay"
echo "fused into $folder.jpg"
[ -s "$work/messages.log" ] && fail "unexpected messages"
kill -9 "$pid"
exit 0
INNER
chmod +x "$work/inner.sh"

timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" "$work/inner.sh" "$work" "$bin_dir"
