#!/usr/bin/env bash
# Closing a modified tab in the real window asks first: on a private Xvfb screen with a temporary HOME,
# opens a file given on the command line, types, and presses Ctrl+W. The page's question covers the window
# with a dark backdrop, which is how this script sees it come and go. Escape and Enter (Cancel is the
# default) keep the tab and its text, which Ctrl+S then writes; Save closes the tab after writing.
#   tests/window/close_tab.sh
# PENVARA_BIN picks the program; screenshots go to PENVARA_WINDOW_SHOTS.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${PENVARA_BIN:-$root/build/penvara}"
shots="${PENVARA_WINDOW_SHOTS:-$(mktemp -d "${TMPDIR:-/tmp}/penvara-window-shots-XXXXXX")}"
mkdir -p "$shots"

source "$root/tests/window/window_lib.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/penvara-close-tab-XXXXXX")"
home="$work/home"
note="$work/notes/note.md"
mkdir -p "$home" "$work/notes"
printf 'start\n' >"$note"
xvfb_pid="" app_pid=""

finish() {
  [[ -n "$app_pid" ]] && kill -KILL "$app_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

report() {
  [[ $failed -gt 0 ]] && { echo "--- program output"; cat "$work/app.out"; }
  echo "screenshots: $shots"
  echo "$passed passed, $failed failed"
  [[ $failed -eq 0 ]]
  exit
}
check() {
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

[[ -x "$bin" ]] || { fail "$bin exists; build it first"; report; }

start_xvfb || { fail "Xvfb started"; report; }

env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
  HOME="$home" PENVARA_PAGE_FRAGMENT="$(rects_fragment)" "$bin" "$note" >"$work/app.out" 2>&1 &
app_pid=$!

within 30 has_window || { fail "the window opened"; report; }
wid="$(window_id)"
# The page's question and its tabs, as the page reports what it draws.
asking() { has_control '' alertdialog; }
not_asking() { [[ -s "$work/rects.json" ]] && ! asking; }
tab_bar_shown() { has_control '' tab; }
no_tab_bar() { [[ -s "$work/rects.json" ]] && ! tab_bar_shown; }
file_has() { grep -qF -- "$1" "$note"; }

within 30 tab_bar_shown || { fail "the file opened in a tab"; report; }
pass "the file opened in a tab"
click_control '' textbox

# Escape answers Cancel: the tab stays with its text.
xdotool key ctrl+End
xdotool type --delay 30 ' one'
xdotool key ctrl+w
check "Ctrl+W on a modified tab asks" within 10 asking
import -window root "$shots/close-tab-question.png" 2>/dev/null
xdotool key Escape
check "Escape ends the question" within 10 not_asking
xdotool key ctrl+s
check "the tab stayed with its text (Ctrl+S wrote it)" within 10 file_has ' one'

# Enter takes the default, Cancel.
xdotool type --delay 30 ' two'
xdotool key ctrl+w
within 10 asking || fail "the second Ctrl+W asks"
xdotool key Return
check "Enter ends the question" within 10 not_asking
xdotool key ctrl+s
check "Enter kept the tab (Cancel is the default)" within 10 file_has ' two'

# Save, two buttons before Cancel, writes and closes.
xdotool type --delay 30 ' three'
xdotool key ctrl+w
within 10 asking || fail "the third Ctrl+W asks"
xdotool key shift+Tab shift+Tab Return
check "Save wrote the text" within 10 file_has ' three'
check "Save closed the tab" within 10 no_tab_bar

# Nothing is unsaved now: the window closes without its own question.
python3 "$root/tests/window/close_window.py" "$wid"
ended() { ! alive "$app_pid"; }
check "the window closed without asking" within 10 ended
wait "$app_pid" 2>/dev/null
app_pid=""
report
