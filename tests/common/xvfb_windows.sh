# Window and process waits for the tests that run the programs under Xvfb;
# sourced by their scripts.

# Waits up to $1 seconds for a top-level window titled $2, while process $3
# (when given) lives; prints the window's id.
find_window() {
  local deadline=$((SECONDS + $1)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$2\"" | awk '{print $1}' | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    [ -z "${3:-}" ] || kill -0 "$3" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# Waits up to $1 seconds for process $2 to end; false when it lives on.
wait_end() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$2" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  ! kill -0 "$2" 2>/dev/null
}
