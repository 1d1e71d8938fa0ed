#!/bin/bash
# End to end: in Kavelo under Xvfb, a line drawn over the 1 mm scale of the
# simulator's stage micrometer and typed as 1 mm is stored as a calibration
# of the scene's pixel size, and the scale bar then shows on the picture
# where and as long as it should be. Exits 77 (skipped) when the X tools are
# missing.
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
printf "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n    <Folders SaveFolder='%s'/>\r\n  </Kavelo>\r\n</XML>" \
  "$work" >"$work/home/config.xml"

# The micrometer at 1 µm per pixel in 1600 pixels, made 640 wide: 2.5 µm per
# pixel, its 1 mm from x = 120 to 520.
KAVELO_HOME="$work/home/" KAVELO_SIM="type=0;scene=micrometer;rate=0" KAVELO_TARNDLL="$bin_dir/libTarnDLL-sim.so" \
  "$bin_dir/kavelo-cli" camera capture "$work/full.jpg" || exit 1
"$bin_dir/kavelo-cli" resize 640 480 "$work/full.jpg" "$work/micrometer.bmp" || exit 1

cat >"$work/inner.sh" <<'INNER'
#!/bin/bash
set -u
work=$1 bin_dir=$2
caption="Kavelo - Image Editing and Saving - micrometer.bmp"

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

# The picture's top left corner in the window: the first pixel that is not
# the view's black, down the middle and then along that row.
picture_origin() {
  import -window "$1" -depth 8 txt:- 2>/dev/null | awk '
    NR == 1 { next }
    { split($1, xy, /[,:]/); col[xy[1] + 0, xy[2] + 0] = $3; if (xy[1] + 0 > w) w = xy[1] + 0; if (xy[2] + 0 > h) h = xy[2] + 0 }
    END {
      cx = int(w / 2)
      for (y = 70; y < h && col[cx, y] != "#000000"; y++) ;
      for (; y < h && col[cx, y] == "#000000"; y++) ;
      for (x = 0; x < w && col[x, y + 20] == "#000000"; x++) ;
      if (y >= h || x >= w) exit 1
      print x, y
    }'
}

export KAVELO_HOME="$work/home/" XDG_RUNTIME_DIR="$work/run" KAVELO_MESSAGE_LOG="$work/messages.log"
QT_QPA_PLATFORM=xcb "$bin_dir/Kavelo" -NOCAMERA "$work/micrometer.bmp" >"$work/kavelo.log" 2>&1 &
pid=$!
end() { kill -9 $pid 2>/dev/null; exit "$1"; }

id=$(find_window 60 "$caption") || { echo "no window titled \"$caption\""; cat "$work/kavelo.log"; end 1; }
# A loaded machine may take a while to paint the picture.
deadline=$((SECONDS + 30))
left=
while [ -z "${left:-}" ] && [ $SECONDS -lt $deadline ]; do
  sleep 1
  read -r left top <<<"$(picture_origin "$id")" || true
done
[ -n "${left:-}" ] || { echo "picture not found on screen"; end 1; }
echo "picture at $left,$top"

y=$((top + 283))
xdotool windowfocus --sync "$id" key ctrl+shift+k
sleep 0.5
xdotool mousemove --window "$id" $((left + 120)) $y mousedown 1 \
  mousemove --window "$id" $((left + 300)) $y sleep 0.2 \
  mousemove --window "$id" $((left + 520)) $y sleep 0.2 mouseup 1
dialog=$(find_window 20 "Calibration") || { echo "no calibration dialog"; end 1; }
xdotool windowfocus --sync "$dialog" key Tab type --delay 30 "Micrometer"
xdotool key Return
deadline=$((SECONDS + 20))
until grep -q "Name='Micrometer' MicronsPerPixel='2.5' AtWidth='640'" "$work/home/config.xml"; do
  [ $SECONDS -lt $deadline ] || { echo "calibration not stored:"; cat "$work/home/config.xml"; end 1; }
  sleep 0.3
done
echo "stored: 2.5 µm per pixel at 640"

# 500 µm = 200 px, black on the light field, 14 px in from the bottom right;
# bar rows 461..465 of the picture.
xdotool windowfocus --sync "$id" key ctrl+b
deadline=$((SECONDS + 20))
while :; do
  row=$(import -window "$id" -depth 8 -crop "640x1+${left}+$((top + 463))" txt:- 2>/dev/null |
        awk 'NR > 1 { split($1, xy, /[,:]/); if ($3 == "#000000") { if (first == "") first = xy[1]; last = xy[1] } }
             END { print first, last }')
  [ "$row" = "426 625" ] && break
  [ $SECONDS -lt $deadline ] || { echo "scale bar not where it should be: black from $row"; end 1; }
  sleep 0.3
done
echo "scale bar from 426 to 625"
end 0
INNER
chmod +x "$work/inner.sh"

timeout 150 xvfb-run -a -s "-screen 0 1024x768x24" "$work/inner.sh" "$work" "$bin_dir"
