#!/bin/bash
# End to end: Kavelo started under Xvfb with a picture on the command line
# shows it fitted to the view and centred, and ends on SIGTERM once the save
# question is answered No. Exits 77 (skipped) when the X tools are missing.
set -u

SKIP=77
for tool in xvfb-run xwininfo xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit $SKIP; }
done
bin_dir=${KAVELO_BIN_DIR:-}
[ -n "$bin_dir" ] && [ -x "$bin_dir/Kavelo" ] || { echo "KAVELO_BIN_DIR does not hold Kavelo"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kavelo-xvfb-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"

# The smallest configuration the program starts with.
printf "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n    <Folders SaveFolder='%s'/>\r\n  </Kavelo>\r\n</XML>" \
  "$work" >"$work/home/config.xml"

# A 1600 x 400 picture of one colour (#20C040): an 8-bit BMP whose palette
# has that one entry. Wider than the screen, so the view must fit it.
W=1600 H=400
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
picture="$work/specimen.bmp"
{
  printf 'BM'; le32 $((58 + W * H)); le32 0; le32 58
  le32 40; le32 $W; le32 $H; le16 1; le16 8; le32 0; le32 $((W * H)); le32 2835; le32 2835; le32 1; le32 0
  printf '\x40\xc0\x20\x00'
  head -c $((W * H)) /dev/zero
} >"$picture"

# Everything below runs on the virtual display.
cat >"$work/inner.sh" <<'INNER'
#!/bin/bash
set -u
work=$1 bin_dir=$2
caption="Kavelo - Image Editing and Saving - specimen.bmp"

# Waits up to $1 seconds for a top-level window titled $2; prints its id.
find_window() {
  local deadline=$((SECONDS + $1)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$2\"" | awk '{print $1}' | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# Checks a screenshot of the window: the picture's colour forms one solid
# rectangle as wide as the window (fitted; the preview panel starts hidden),
# about four times as wide as high, with as much of the black view above it
# as below it (centred).
check_view() {
  import -window "$1" -depth 8 txt:- 2>/dev/null | awk '
    NR == 1 { next }
    {
      split($1, xy, /[,:]/); x = xy[1] + 0; y = xy[2] + 0
      c = $3
      if (x > maxX) maxX = x
      if (c == "#20C040") {
        n++
        if (minx == "" || x < minx) minx = x
        if (x > mx) mx = x
        if (miny == "" || y < miny) miny = y
        if (y > my) my = y
      }
      col[x, y] = c
    }
    END {
      if (n == 0) { print "picture colour not on screen"; exit 1 }
      w = mx - minx + 1; h = my - miny + 1
      if (n != w * h) { print "picture is not one solid rectangle: " n " of " w "x" h; exit 1 }
      if (minx != 0 || mx != maxX) { print "not fitted: x " minx ".." mx " in a window 0.." maxX; exit 1 }
      if (h < int(w / 4) - 1 || h > int(w / 4) + 1) { print "aspect lost: " w "x" h; exit 1 }
      cx = int((minx + mx) / 2)
      for (top = 0; miny - top - 1 >= 0 && col[cx, miny - top - 1] == "#000000"; top++) ;
      for (bottom = 0; col[cx, my + bottom + 1] == "#000000"; bottom++) ;
      if (top == 0 || bottom == 0) { print "no view around the picture: " top " above, " bottom " below"; exit 1 }
      d = top - bottom
      if (d < -1 || d > 1) { print "not centred: " top " above, " bottom " below"; exit 1 }
      print "picture " w "x" h " at " minx "," miny "; view " top " above, " bottom " below"
    }'
}

export KAVELO_HOME="$work/home/" XDG_RUNTIME_DIR="$work/run"
# The test runner may ask for the offscreen platform; this test needs the X server.
QT_QPA_PLATFORM=xcb "$bin_dir/Kavelo" -NOCAMERA "$work/specimen.bmp" >"$work/kavelo.log" 2>&1 &
pid=$!

id=$(find_window 60 "$caption") || { echo "no window titled \"$caption\""; cat "$work/kavelo.log"; kill -9 $pid 2>/dev/null; exit 1; }
echo "window $id"

# Painting follows the title; poll until the view is right.
ok=1 deadline=$((SECONDS + 30))
while [ $SECONDS -lt $deadline ]; do
  if result=$(check_view "$id"); then ok=0; break; fi
  sleep 0.3
done
echo "$result"
if [ $ok -ne 0 ]; then kill -9 $pid 2>/dev/null; exit 1; fi

# SIGTERM closes the window as a session end does: an unsaved picture asks first.
kill -TERM $pid
question=$(find_window 30 "Kavelo - Image Editing and Saving") || { echo "no save question"; kill -9 $pid 2>/dev/null; exit 1; }
deadline=$((SECONDS + 30))
while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do
  xdotool windowfocus --sync "$question" key n 2>/dev/null
  sleep 0.5
done
if kill -0 $pid 2>/dev/null; then echo "Kavelo did not end"; kill -9 $pid; exit 1; fi
wait $pid
status=$?
echo "exit status $status"
exit $status
INNER
chmod +x "$work/inner.sh"

timeout 150 xvfb-run -a -s "-screen 0 1024x768x24" "$work/inner.sh" "$work" "$bin_dir"
