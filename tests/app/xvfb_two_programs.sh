#!/bin/bash
# Two Kavelo programs at once, as two users of one machine would run them:
# each with its own $XDG_RUNTIME_DIR and its own capture device (the fake
# V4L2 drivers through the preload library). Both preview at the same time,
# each with the capture branch's file in a private folder of its own; after
# they end nothing of theirs is left in their runtime folders or the
# temporary folder. A third run without $XDG_RUNTIME_DIR keeps its file in a
# folder under $TMPDIR, gone after. Exits 77 (skipped) when the X tools are
# missing.
set -u
SKIP=77
for tool in Xvfb; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit $SKIP; }
done
bin_dir=${KAVELO_BIN_DIR:-}
preload=${KAVELO_PRELOAD:-}
[ -n "$bin_dir" ] && [ -x "$bin_dir/Kavelo" ] && [ -f "$bin_dir/libTarnDLL-sim.so" ] ||
  { echo "KAVELO_BIN_DIR does not hold Kavelo and the simulated camera"; exit 1; }
[ -f "$preload" ] || { echo "KAVELO_PRELOAD does not name libfakev4l2-preload.so"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kavelo-two-programs-XXXXXX")
trap 'for x in "${servers[@]}"; do kill "$x" 2>/dev/null; done; rm -rf "$work"' EXIT
pids=()
servers=()

fail() {
  echo "FAILED: $*"
  for p in a b c; do
    [ -f "$work/$p/kavelo.log" ] && { echo "--- program $p"; cat "$work/$p/kavelo.log"; cat "$work/$p/messages.log" 2>/dev/null; }
  done
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  exit 1
}
# Starts an X server of its own for a program (two users' desktops; on one
# desktop a second copy would find the first's window and end). It chooses
# a free display itself, so no other X test started at the same time can
# take it. Sets display.
start_x() {
  local file=$work/$1/display
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$file" 2>"$work/$1/xvfb.log" &
  servers+=($!)
  for _ in $(seq 100); do
    [ -s "$file" ] && { display=":$(head -n 1 "$file")"; return 0; }
    sleep 0.1
  done
  fail "Xvfb did not start: $(cat "$work/$1/xvfb.log")"
}
# Starts a program in $work/$1 on the fake device $2; $3 "run": with its
# own runtime folder, else without one. Its temporary folder is $work/$1/tmp.
start() {
  local dir=$work/$1
  mkdir -p "$dir/home" "$dir/tmp" "$dir/saved"
  mkdir -m 700 "$dir/run"
  start_x "$1"
  printf "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n    <General CameraType='3' CapSource='%s'/>\r\n    <Folders SaveFolder='%s'/>\r\n  </Kavelo>\r\n</XML>" \
    "$2" "$dir/saved" >"$dir/home/config.xml"
  local runtime=(XDG_RUNTIME_DIR="$dir/run")
  [ "$3" = run ] || runtime=(-u XDG_RUNTIME_DIR)
  env -u KAVELO_SYNTHETIC_VIDEO "${runtime[@]}" KAVELO_HOME="$dir/home/" TMPDIR="$dir/tmp" QT_QPA_PLATFORM=xcb DISPLAY="$display" \
    KAVELO_TARNDLL="$bin_dir/libTarnDLL-sim.so" KAVELO_MESSAGE_LOG="$dir/messages.log" \
    KAVELO_FAKE_V4L2="$2" LD_PRELOAD="$preload" "$bin_dir/Kavelo" >"$dir/kavelo.log" 2>&1 &
  pids+=($!)
}
# The capture file of the program's private folder under $1, once there.
capture_file() {
  local f
  for f in "$1"/kavelo-*/*; do
    [ -f "$f" ] && { echo "$f"; return 0; }
  done
  return 1
}
# Waits up to 60 seconds until the program of pid $1 previews: its capture
# file is under $2. Prints the file.
wait_previewing() {
  local deadline=$((SECONDS + 60)) file
  while [ $SECONDS -lt $deadline ]; do
    file=$(capture_file "$2")
    [ -n "$file" ] && { echo "$file"; return 0; }
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
# Ends the program of pid $1 as the desktop would, and waits for it.
stop() {
  kill -TERM "$1"
  local deadline=$((SECONDS + 30))
  while kill -0 "$1" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  kill -0 "$1" 2>/dev/null && fail "program $1 did not end"
  wait "$1"
}
# What is left of a program in a folder: anything but what the test put there.
leftovers() { find "$1" -mindepth 1 2>/dev/null; }

start a stk1160 run
start b uvc-webcam run
a_file=$(wait_previewing "${pids[0]}" "$work/a/run") || fail "the first program does not preview"
b_file=$(wait_previewing "${pids[1]}" "$work/b/run") || fail "the second program does not preview"
# Both at once, each with its own file, private to it.
kill -0 "${pids[0]}" && kill -0 "${pids[1]}" || fail "a program ended"
[ -f "$a_file" ] && [ -f "$b_file" ] || fail "the two programs do not preview at the same time"
[ "$(stat -c %a "$(dirname "$a_file")")" = 700 ] || fail "the capture folder $a_file is not private"
echo "previewing together: ${a_file#$work/} and ${b_file#$work/}"
grep -q "Cannot run preview graph\|Error" "$work/a/messages.log" "$work/b/messages.log" 2>/dev/null &&
  fail "a program reported an error"

stop "${pids[0]}"
stop "${pids[1]}"
for p in a b; do
  [ -z "$(leftovers "$work/$p/run")" ] || fail "program $p left in its runtime folder: $(leftovers "$work/$p/run")"
  [ -z "$(leftovers "$work/$p/tmp")" ] || fail "program $p left in its temporary folder: $(leftovers "$work/$p/tmp")"
done

# Without a runtime folder the file goes under $TMPDIR, and goes with the program.
pids=()
start c uvc-webcam none
c_file=$(wait_previewing "${pids[0]}" "$work/c/tmp") || fail "without a runtime folder the program does not preview"
echo "previewing without a runtime folder: ${c_file#$work/}"
stop "${pids[0]}"
# Qt keeps its own runtime folder there (runtime-USER); it holds nothing of ours.
[ -z "$(find "$work/c/tmp" -mindepth 1 ! -type d)" ] && [ -z "$(find "$work/c/tmp" -name 'kavelo-*')" ] ||
  fail "left in the temporary folder: $(leftovers "$work/c/tmp")"
echo "ok"
