# Pieces the window tests share; sourced, never run. The sourcing script sets $work (a private folder it
# removes) before calling start_xvfb.

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok     $1"; }
fail() { failed=$((failed + 1)); echo "FAILED $1"; }

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
within() {
  local limit=$1
  shift
  for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}

# A process that has ended but not been reaped by its new parent counts as ended.
alive() { [[ -r /proc/$1/stat ]] && [[ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]]; }

# A private X server on a free display number; it writes the number once it is ready. Sets xvfb_pid and
# DISPLAY.
start_xvfb() {
  exec {display_fd}> "$work/display"
  Xvfb -displayfd "$display_fd" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  exec {display_fd}>&-
  within 5 test -s "$work/display" || return 1
  export DISPLAY=":$(head -1 "$work/display")"
}

window_id() { xdotool search --onlyvisible --name '^Penvara$' 2>/dev/null | head -1; }
has_window() { [[ -n "$(window_id)" ]]; }
click() { xdotool mousemove --window "$(window_id)" "$1" "$2" click 1; }
