#!/bin/bash
# The real programs under Xvfb: the setup wizard, started while Kavelo runs,
# writes a new save folder and asks the running copy to reload instead of
# starting a second one; Kavelo takes the folder without a restart, so the
# settings it writes when it ends hold the new folder, not the one it
# started with. Exits 77 (skipped) when the X tools are missing.
set -u

SKIP=77
for tool in xvfb-run xwininfo xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit $SKIP; }
done
bin_dir=${KAVELO_BIN_DIR:-}
[ -n "$bin_dir" ] && [ -x "$bin_dir/Kavelo" ] && [ -x "$bin_dir/SetupWizard" ] ||
  { echo "KAVELO_BIN_DIR does not hold Kavelo and SetupWizard"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kavelo-wizard-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run" "$work/old"
chmod 700 "$work/run"
printf "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n    <Folders SaveFolder='%s'/>\r\n  </Kavelo>\r\n</XML>" \
  "$work/old" >"$work/home/config.xml"

cat >"$work/inner.sh" <<'INNER'
#!/bin/bash
set -u
work=$1 bin_dir=$2
new="$work/new pictures"

. "$3"

export KAVELO_HOME="$work/home/" XDG_RUNTIME_DIR="$work/run" KAVELO_MESSAGE_LOG="$work/messages.log"
unset KAVELO_SYNTHETIC_VIDEO
export QT_QPA_PLATFORM=xcb
"$bin_dir/Kavelo" -NOCAMERA >"$work/kavelo.log" 2>&1 &
kavelo=$!
find_window 60 "Kavelo - Image Editing and Saving" $kavelo >/dev/null ||
  { echo "Kavelo did not show its window"; cat "$work/kavelo.log"; kill -9 $kavelo 2>/dev/null; exit 1; }
# Kavelo listens once its start is complete.
deadline=$((SECONDS + 30))
until [ -S "$work/run/RARUR_IDAZU" ] || [ $SECONDS -ge $deadline ]; do sleep 0.2; done
[ -S "$work/run/RARUR_IDAZU" ] || { echo "Kavelo does not listen for reload requests"; kill -9 $kavelo; exit 1; }

"$bin_dir/SetupWizard" >"$work/wizard.log" 2>&1 &
wizard=$!
id=$(find_window 60 "Kavelo Setup Wizard" $wizard) ||
  { echo "no wizard window"; cat "$work/wizard.log"; kill -9 $kavelo $wizard 2>/dev/null; exit 1; }
# Welcome, Next; the folder page takes the typed folder; Next; Finish.
xdotool windowfocus --sync "$id" key Return
xdotool windowfocus --sync "$id" type --delay 5 "$new"
xdotool windowfocus --sync "$id" key Return
xdotool windowfocus --sync "$id" key Return
if ! wait_end 30 $wizard; then
  echo "the wizard did not finish"; kill -9 $kavelo $wizard 2>/dev/null; exit 1
fi
grep -qF "SaveFolder='$new'" "$work/home/config.xml" ||
  { echo "the wizard did not write the new folder:"; cat "$work/home/config.xml"; kill -9 $kavelo; exit 1; }
[ -d "$new" ] || { echo "the wizard did not make the folder"; kill -9 $kavelo; exit 1; }

# The running copy is still the only one, and ends writing what it holds.
kill -0 $kavelo 2>/dev/null || { echo "Kavelo ended"; exit 1; }
kill -TERM $kavelo
if ! wait_end 30 $kavelo; then echo "Kavelo did not end"; kill -9 $kavelo; exit 1; fi
if grep -qF "already running" "$work/messages.log" 2>/dev/null; then
  echo "the wizard started a second Kavelo"; exit 1
fi
if ! grep -qF "SaveFolder='$new'" "$work/home/config.xml"; then
  echo "Kavelo did not reload: it wrote"; cat "$work/home/config.xml"; exit 1
fi
echo "Kavelo reloaded: its settings hold $new"
INNER
chmod +x "$work/inner.sh"

helpers="$(cd "$(dirname "$0")/../common" && pwd)/xvfb_windows.sh"
timeout 150 xvfb-run -a -s "-screen 0 1024x768x24" "$work/inner.sh" "$work" "$bin_dir" "$helpers"
