#!/usr/bin/env bash
# The window keeps its cloud login: on a private Xvfb screen with a temporary HOME, logs in to a real
# notes service (penvara-notes with a temporary database) through the login dialog, ends the program,
# starts it again and checks that the page finds the user without logging in. A small recorder between
# window and service shows what the window sent: its cookie, and the service's answer to "/me".
#   tests/window/cloud_login.sh
# PENVARA_BIN and PENVARA_NOTES_BIN pick the programs; screenshots go to PENVARA_WINDOW_SHOTS.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${PENVARA_BIN:-$root/build/penvara}"
notes_bin="${PENVARA_NOTES_BIN:-$root/build/penvara-notes}"
shots="${PENVARA_WINDOW_SHOTS:-$(mktemp -d "${TMPDIR:-/tmp}/penvara-window-shots-XXXXXX")}"
mkdir -p "$shots"

work="$(mktemp -d "${TMPDIR:-/tmp}/penvara-cloud-window-XXXXXX")"
# shellcheck source=tests/window/window_lib.sh
source "$root/tests/window/window_lib.sh"
home="$work/home"
mkdir -p "$home" "$work/notes-workspace"
database="$work/notes.sqlite3"
exchanges="$work/exchanges.log"
touch "$exchanges"
xvfb_pid="" app_pid="" notes_pid="" recorder_pid=""

finish() {
  for pid in $app_pid $recorder_pid $notes_pid; do kill -TERM "$pid" 2>/dev/null; done
  [[ -n "$xvfb_pid" ]] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# The first line of a file that matches a pattern, once there is one.
line_in() { grep -m1 -E "$2" "$1" 2>/dev/null; }
has_line() { [[ -n "$(line_in "$@")" ]]; }
report() {
  echo "--- exchanges"; cat "$exchanges"
  echo "--- program output"; cat "$work"/app*.out 2>/dev/null
  echo "screenshots: $shots"
  echo "$passed passed, $failed failed"
  [[ $failed -eq 0 ]]
  exit
}

for program in "$bin" "$notes_bin"; do
  [[ -x "$program" ]] || { fail "$program exists; build it first"; report; }
done

# The service with one user, on a port it picks; the recorder in front of it.
printf 'window pass 7\n' | "$notes_bin" adduser wendy --database "$database" >/dev/null 2>&1
"$notes_bin" --listen 127.0.0.1:0 --database "$database" >"$work/notes.out" 2>&1 &
notes_pid=$!
within 10 has_line "$work/notes.out" 'serving at' || { fail "penvara-notes started"; report; }
service="$(line_in "$work/notes.out" 'serving at' | sed -E 's|.*(http://127\.0\.0\.1:[0-9]+)/cfapi.*|\1|')"
python3 "$root/tests/window/notes_recorder.py" "$service" "$exchanges" >"$work/recorder.out" 2>&1 &
recorder_pid=$!
within 10 has_line "$work/recorder.out" '^listening' || { fail "the recorder started"; report; }
notes_url="http://127.0.0.1:$(line_in "$work/recorder.out" '^listening' | cut -d' ' -f2)"

start_xvfb || { fail "Xvfb started"; report; }

start_app() {
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
    HOME="$home" PENVARA_NOTES_URL="$notes_url" PENVARA_PAGE_FRAGMENT="$(rects_fragment)" "$bin" "$work/notes-workspace" >"$work/app$1.out" 2>&1 &
  app_pid=$!
}
stop_app() {
  kill -TERM "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
}
me_answers() { grep -c '^GET /cfapi/me ' "$exchanges"; }
me_after() { [[ "$(me_answers)" -gt "$1" ]]; }

# First run: nobody is logged in; the page asks "/me" once at start.
start_app 1
within 30 has_window || { fail "the window opened"; report; }
if within 20 me_after 0; then pass "the page asked who is logged in at start"; else fail "the page asked \"/me\" at start"; fi

# The cloud item of the activity bar, then the placeholder's login button in the sidebar.
click_control '^云端笔记$' button
within 10 has_control '^登录$' button
import -window root "$shots/cloud-placeholder.png" 2>/dev/null
click_control '^登录$' button
if within 10 has_line "$exchanges" '^GET /cfapi/captcha 200'; then
  pass "the login dialog fetched a picture code"
else
  fail "the login dialog fetched a picture code"
  import -window root "$shots/no-dialog.png" 2>/dev/null
  report
fi
# The only picture code the service has made is the one on the screen.
code="$(sqlite3 "$database" "SELECT code FROM picture_codes ORDER BY rowid DESC LIMIT 1")"
import -window root "$shots/login-dialog.png" 2>/dev/null
# The user name field has the focus; Tab leads to the password and the code, Enter submits.
xdotool type --delay 20 'wendy'
xdotool key Tab
xdotool type --delay 20 'window pass 7'
xdotool key Tab
xdotool type --delay 20 "$code"
xdotool key Return
if within 10 has_line "$exchanges" '^POST /cfapi/login 2'; then
  pass "the login was accepted"
else
  fail "the login was accepted ($(line_in "$exchanges" '^POST /cfapi/login'))"
fi
if within 10 has_line "$exchanges" '^GET /cfapi/me 200 cookie=yes secret=yes .*wendy'; then
  pass "the window sent its cookie and secret and the service named the user"
else
  fail "the window sent its cookie and secret and the service named the user"
fi
import -window root "$shots/logged-in.png" 2>/dev/null

# Second run: the page finds the user by the kept cookie and the secret kept in its storage.
stop_app
rm -f "$work/rects.json"
asked="$(me_answers)"
start_app 2
within 30 has_window || { fail "the window opened again"; report; }
if within 20 me_after "$asked" && tail -n +"$((asked + 1))" "$exchanges" | grep -q '^GET /cfapi/me 200 cookie=yes secret=yes .*wendy'; then
  pass "after a restart the window is still logged in"
else
  fail "after a restart the window is still logged in"
fi
click_control '^云端笔记$' button
if within 10 has_line "$exchanges" '^GET /cfapi/notes 200 cookie=yes'; then
  pass "the cloud view lists the notes without a new login"
else
  fail "the cloud view lists the notes without a new login"
fi
import -window root "$shots/restarted.png" 2>/dev/null
stop_app
report
