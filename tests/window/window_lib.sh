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

# Where the page draws its controls. A script that starts the program with
# PENVARA_PAGE_FRAGMENT="$(rects_fragment)" gets from the page, in $work/rects.json, each drawn control's
# role, name (label, title or text), test id, classes and rectangle, rewritten whenever the page changes.
rects_fragment() { echo "test-rects=$work/rects.json"; }
# The first control whose name matches the pattern $1 (jq's regular expressions) and whose role is $2 (any
# when empty or left out), as "x y" of its centre; nothing (and failure) when there is none yet.
control_centre() {
  jq -r --arg name "$1" --arg role "${2:-}" \
    'first(.controls[] | select((.name | test($name)) and ($role == "" or .role == $role)))
     | "\(.x + (.width / 2 | floor)) \(.y + (.height / 2 | floor))"' "$work/rects.json" 2>/dev/null | grep .
}
has_control() { control_centre "$@" >/dev/null; }
# True when a control matching $1 and role $2 has the class $3.
control_has_class() {
  jq -e --arg name "$1" --arg role "$2" --arg class "$3" \
    'any(.controls[]; (.name | test($name)) and .role == $role and (.classes | split(" ") | index($class)))' \
    "$work/rects.json" >/dev/null 2>&1
}
# Waits up to 10 s for the control and clicks its centre.
click_control() {
  within 10 has_control "$@" || return 1
  # shellcheck disable=SC2046
  click $(control_centre "$@")
}
