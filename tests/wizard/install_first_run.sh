#!/bin/bash
# The installed program: cmake --install to a temporary prefix puts the
# programs, camera libraries, help, desktop entry, icons and manual page in
# their places (the desktop entry passes desktop-file-validate). Then, as a
# user who cannot write to the prefix, Kavelo's first start under Xvfb opens
# the setup wizard; finishing it with its defaults writes the settings to the
# user's ~/.config/Kavelo and starts Kavelo, which starts with them again the
# second time, its help and camera library read from the installation.
# Nothing is written to the prefix. Exits 77 (skipped) when a
# tool is missing.
set -u

SKIP=77
for tool in xvfb-run xwininfo xdotool desktop-file-validate setpriv; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit $SKIP; }
done
build_dir=${KAVELO_BUILD_DIR:-}
[ -n "$build_dir" ] && [ -f "$build_dir/cmake_install.cmake" ] || { echo "KAVELO_BUILD_DIR is no build folder"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kavelo-install-XXXXXX")
prefix="$work/prefix"
cleanup() { chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
chmod 755 "$work"

fail() { echo "$*"; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install failed"; }
for f in bin/Kavelo bin/SetupWizard bin/kavelo-cli lib/kavelo/libTarnDLL.so lib/kavelo/libTarnDLL-sim.so \
         share/kavelo/help/index.html share/applications/kavelo.desktop share/icons/hicolor/scalable/apps/kavelo.svg \
         share/icons/hicolor/48x48/apps/kavelo.png share/icons/hicolor/256x256/apps/kavelo.png share/man/man1/kavelo-cli.1; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
desktop-file-validate "$prefix/share/applications/kavelo.desktop" || fail "the desktop entry is not valid"
grep -qx "Icon=kavelo" "$prefix/share/applications/kavelo.desktop" || fail "the desktop entry names another icon"
grep -q "^Exec=Kavelo" "$prefix/share/applications/kavelo.desktop" || fail "the desktop entry starts another program"

# The manual page formats cleanly and names every command kavelo-cli offers.
man_page="$prefix/share/man/man1/kavelo-cli.1"
if command -v groff >/dev/null 2>&1; then
  warnings=$(groff -man -ww -z "$man_page" 2>&1)
  [ -z "$warnings" ] || fail "the manual page has faults: $warnings"
fi
commands=$("$prefix/bin/kavelo-cli" 2>&1 | awk '/^  [a-z]/ {print $1}')
[ -n "$commands" ] || fail "kavelo-cli printed no usage"
for c in $commands; do
  grep -q "^\.B $c\b\|^\.B camera $c\b" "$man_page" || fail "the manual page lacks the command $c"
done
for c in count list capture download; do
  grep -q "^\.B camera $c" "$man_page" || fail "the manual page lacks camera $c"
done

# The camera library comes from the installation: the bridge unless asked.
"$prefix/bin/kavelo-cli" camera count >/dev/null 2>"$work/camera.log" || fail "no camera library: $(cat "$work/camera.log")"
[ "$(KAVELO_SIM='cameras=1' KAVELO_TARNDLL="$prefix/lib/kavelo/libTarnDLL-sim.so" "$prefix/bin/kavelo-cli" camera count)" = 1 ] ||
  fail "the installed simulator did not answer"

# A user who cannot write to the prefix: nobody when we are root, else we
# ourselves with the prefix made read-only.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
if [ "$(id -u)" -eq 0 ]; then
  group=$(id -gn nobody)
  chown -R nobody:"$group" "$work/home" "$work/run"
  chmod -R go-w "$prefix"
  as_user="setpriv --reuid=nobody --regid=$group --clear-groups"
else
  chmod -R a-w "$prefix"
  as_user=""
fi
touch "$work/installed-marker"

cat >"$work/inner.sh" <<'INNER'
#!/bin/bash
set -u
prefix=$1 home=$2
config="$home/.config/Kavelo/config.xml"
fail() { echo "$*"; exit 1; }

. "$3"
# The running Kavelo: its instance lock names it.
kavelo_pid() {
  local deadline=$((SECONDS + 30)) pid
  while [ $SECONDS -lt $deadline ]; do
    pid=$(head -n 1 "$XDG_RUNTIME_DIR/RARUR_IDAZU.lock" 2>/dev/null)
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && { echo "$pid"; return 0; }
    sleep 0.2
  done
  return 1
}
main_window="Kavelo - Image Editing and Saving"

# First start: no settings, so the wizard opens and Kavelo ends.
"$prefix/bin/Kavelo" >"$home/first.log" 2>&1 &
first=$!
wait_end 30 $first || fail "Kavelo without settings did not end"
wait $first || fail "Kavelo without settings failed: $(cat "$home/first.log")"
[ -f "$config" ] && fail "the first start wrote settings itself"
wizard=$(find_window 60 "Kavelo Setup Wizard") || fail "the first start opened no wizard"
# Welcome, the offered pictures folder, the camera type: Next, Next, Finish.
for step in 1 2 3; do
  xdotool windowfocus --sync "$wizard" key Return 2>/dev/null
done
find_window 60 "$main_window" >/dev/null || fail "the wizard did not start Kavelo"
[ -f "$config" ] || fail "no settings in the user's configuration folder"
grep -qF "SaveFolder='$home/Pictures'" "$config" || fail "not the user's pictures folder: $(cat "$config")"
[ -d "$home/Pictures" ] || fail "the pictures folder was not made"
pid=$(kavelo_pid) || fail "no running Kavelo"
kill -TERM "$pid"
wait_end 30 "$pid" || fail "Kavelo did not end"

# Second start: the settings are there, no wizard.
"$prefix/bin/Kavelo" >"$home/second.log" 2>&1 &
second=$!
main=$(find_window 60 "$main_window") || fail "the second start showed no window: $(cat "$home/second.log")"
xwininfo -root -tree | grep -qF '"Kavelo Setup Wizard"' && fail "the second start opened the wizard"
# The camera panel comes up at the first activation and takes the focus;
# the installed bridge finds no camera here and says so.
find_window 30 "Digital camera control panel" >/dev/null || fail "the second start showed no camera panel"
deadline=$((SECONDS + 30))
until grep -qF "Camera not found." "$home/messages.log" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || fail "the installed camera library was not asked: $(cat "$home/messages.log" 2>&1)"
  sleep 0.2
done
# The help pages come from the installation.
xdotool windowfocus --sync "$main" key F1 2>/dev/null
find_window 30 "Kavelo Help - Contents" >/dev/null || fail "the installed help did not open"
kill -TERM $second
wait_end 30 $second || fail "Kavelo did not end the second time"
grep -qF "SaveFolder='$home/Pictures'" "$config" || fail "the settings were lost: $(cat "$config")"
echo "settings of $(id -un) in $config"
INNER
chmod 755 "$work/inner.sh"

helpers="$(cd "$(dirname "$0")/../common" && pwd)/xvfb_windows.sh"
cat >"$work/outer.sh" <<OUTER
#!/bin/bash
# The display's key, readable by the test user.
cp "\$XAUTHORITY" "$work/xauth"
chmod 644 "$work/xauth"
$as_user env -i PATH="\$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/run" DISPLAY="\$DISPLAY" \
  XAUTHORITY="$work/xauth" QT_QPA_PLATFORM=xcb KAVELO_MESSAGE_LOG="$work/home/messages.log" \
  "$work/inner.sh" "$prefix" "$work/home" "$helpers"
OUTER
chmod 755 "$work/outer.sh"

timeout 200 xvfb-run -a -s "-screen 0 1024x768x24" "$work/outer.sh" || exit 1

written=$(find "$prefix" -newer "$work/installed-marker")
[ -z "$written" ] || fail "written into the installation: $written"
echo "nothing written into $prefix"
