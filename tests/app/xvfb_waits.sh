# Waits the Xvfb end-to-end scripts share; sourced by their inner script,
# which sets $pid to the program under test (a wait ends early when it exits).

# Waits up to $1 seconds for a top-level window whose title matches the
# extended expression $2 (the whole title); prints its id.
find_window() {
  local deadline=$((SECONDS + $1)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(xwininfo -root -tree 2>/dev/null | grep -E "^ *0x[0-9a-f]+ \"$2\":" | awk '{print $1}' | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# Waits up to $1 seconds for the file $2 to hold the fixed text $3.
wait_for_text() {
  local deadline=$((SECONDS + $1))
  while [ $SECONDS -lt $deadline ]; do
    grep -qF -- "$3" "$2" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
