#!/usr/bin/env bash
# Smoke test of the real window: starts build/penvara on a private Xvfb screen with a temporary HOME,
# waits until the page has called the backend, screenshots the screen, checks the picture is not blank,
# then uses the editor as a person would (open a file, type, save, paste a picture copied in another
# application, save), closes the window with unsaved text (the question comes; No keeps it, Yes ends the
# program), and stops everything it started.
#   tests/window/smoke.sh
# PENVARA_BIN picks the program; the screenshot is kept in PENVARA_WINDOW_SHOTS (default: a new
# temporary folder, printed).
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${PENVARA_BIN:-$root/build/penvara}"
shots="${PENVARA_WINDOW_SHOTS:-$(mktemp -d "${TMPDIR:-/tmp}/penvara-window-shots-XXXXXX")}"
mkdir -p "$shots"
start_limit=30   # seconds until the page must have called the backend
paint_limit=10   # seconds after that until the screen must show the page
stop_limit=10    # seconds for the program and its web processes to end

work="$(mktemp -d "${TMPDIR:-/tmp}/penvara-window-XXXXXX")"
# shellcheck source=tests/window/window_lib.sh
source "$root/tests/window/window_lib.sh"
home="$work/home"
workspace="$work/notes"
mkdir -p "$home" "$workspace/chapters"
printf '# Welcome\n' >"$workspace/welcome.md"
printf '# One\n' >"$workspace/chapters/one.md"
xvfb_pid=""
app_pid=""
xclip_pid=""
standin_pid=""

finish() {
  [[ -n "$xclip_pid" ]] && kill -TERM "$xclip_pid" 2>/dev/null
  [[ -n "$standin_pid" ]] && kill -TERM "$standin_pid" 2>/dev/null
  [[ -n "$app_pid" ]] && kill -KILL "$app_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

descendants() {
  local pid child
  for pid in "$@"; do
    for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
      echo "$child"
      descendants "$child"
    done
  done
}

if [[ ! -x "$bin" ]]; then
  fail "the program exists ($bin); build it first"
  echo "$passed passed, $failed failed"
  exit 1
fi

if ! start_xvfb; then
  fail "Xvfb started"
  echo "$passed passed, $failed failed"
  exit 1
fi

# A recognition server left from an earlier run, recorded with its process (ours, holding the port) but
# not marked running: the panel's start button finds it answering and takes it over. It has a process
# group of its own, as the program gives the servers it starts, since stopping it ends that group.
p2t_port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
setsid "$root/tests/python/standin/p2t" serve -H 127.0.0.1 -p "$p2t_port" >/dev/null 2>&1 &
standin_pid=$!
mkdir -p "$home/.tolvex"
printf '{"status":"Preparing","port":%s,"pid":%s}' "$p2t_port" "$standin_pid" >"$home/.tolvex/p2t_state.json"

env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
  HOME="$home" PENVARA_TRACE=1 PENVARA_PAGE_FRAGMENT="$(rects_fragment)" "$bin" "$workspace" >"$work/stdout" 2>"$work/stderr" &
app_pid=$!

called=""
for _ in $(seq $((start_limit * 10))); do
  if grep -q '^penvara: call filemanager\.FileManager\.ListDir ' "$work/stderr"; then called=yes; break; fi
  alive "$app_pid" || break
  sleep 0.1
done
if [[ -n "$called" ]]; then
  pass "the page called filemanager.FileManager.ListDir"
else
  fail "the page called filemanager.FileManager.ListDir within ${start_limit} s"
fi

# The reply still has to be painted: once the page has drawn the tree, take pictures until one shows more
# than a flat background.
within "$paint_limit" has_control 'welcome\.md$' treeitem
shot="$shots/window.png"
colours=0
for _ in $(seq $((paint_limit * 2))); do
  if import -window root "$shot" 2>/dev/null; then
    colours="$(convert "$shot" -format '%k' info: 2>/dev/null || echo 0)"
    [[ "$colours" -gt 16 ]] && break
  fi
  sleep 0.5
done
if [[ "$colours" -gt 16 ]]; then
  pass "the screen shows the page ($colours colours in $shot)"
else
  fail "the screen shows the page (only $colours colours in $shot)"
fi

if [[ -d "$home/.tolvex" ]]; then
  pass "per-user files went to the temporary HOME"
else
  fail "per-user files went to the temporary HOME (no $home/.tolvex)"
fi

# --- The editor, driven through the X server.
ending="TERM"
window_ids() { xdotool search --onlyvisible --name '^Penvara$' 2>/dev/null; }
wid="$(window_ids | head -1)"
file_has() { grep -qF -- "$2" "$1" 2>/dev/null; }
stored_image() { compgen -G "$workspace/imgs/*.png" | head -1; }
has_stored_image() { [[ -n "$(stored_image)" ]]; }

# The recognition panel at the foot of the sidebar: its button starts a stopped service and stops a
# running one.
if within 10 has_control '^启动服务$' button; then pass "the recognition panel shows the service stopped"; else fail "the recognition panel shows the service stopped"; fi
click_control '^启动服务$' button
if within 10 has_control '^停止服务$' button; then
  pass "the panel's start took over the recognition server on port $p2t_port"
else
  fail "the panel's start took over the recognition server on port $p2t_port"
fi

click_control 'welcome\.md$' treeitem
within 10 has_control '^# Welcome' textbox && click_control '^# Welcome' textbox
xdotool key ctrl+End
xdotool type --delay 30 'typed in the window'
xdotool key ctrl+s
if within 10 file_has "$workspace/welcome.md" 'typed in the window'; then
  pass "typed text was saved with Ctrl+S"
else
  fail "typed text was saved with Ctrl+S (welcome.md: $(cat "$workspace/welcome.md"))"
fi

# Another application owns the clipboard with a PNG; the page receives the paste with no items.
convert -size 40x30 gradient:red-blue "$work/copied.png"
xclip -quiet -selection clipboard -t image/png -i "$work/copied.png" >/dev/null 2>&1 &
xclip_pid=$!
offers_png() { xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx image/png; }
within 5 offers_png || fail "xclip took the clipboard"
xdotool key Return ctrl+v
if within 10 has_stored_image; then
  pass "the pasted picture was stored in imgs ($(basename "$(stored_image)"))"
else
  fail "the pasted picture was stored in imgs"
fi
# The link reaches the text after the picture is stored.
within 10 has_control '10751/' textbox
xdotool key ctrl+s
link="![](http://localhost:10751/$(basename "$(stored_image)"))"
if within 10 file_has "$workspace/welcome.md" "$link"; then
  pass "its link is in the saved text"
else
  fail "its link is in the saved text (welcome.md: $(cat "$workspace/welcome.md"))"
fi
# Preview (Ctrl+P) and outline (its toolbar button, the second after the eye) beside the text.
xdotool key ctrl+p
click_control '^大纲$' button
if within 10 has_control '^Welcome$' button && jq -e 'any(.controls[]; .testid == "preview")' "$work/rects.json" >/dev/null; then
  pass "the preview and the outline show beside the text"
else
  fail "the preview and the outline show beside the text"
fi
import -window root "$shots/editor.png" 2>/dev/null

# Closing with unsaved text asks; No (the default) keeps the window, Yes ends the program.
xdotool type --delay 30 ' unsaved'
within 5 control_has_class '^关闭$' button modified || fail "the tab shows the unsaved text"
asked() { [[ "$(window_ids | wc -l)" -ge 2 ]]; }
python3 "$root/tests/window/close_window.py" "$wid"
if within 5 asked; then
  pass "closing with unsaved text asks"
  import -window root "$shots/close-question.png" 2>/dev/null
  xdotool key Return
  one_window() { [[ "$(window_ids | wc -l)" -eq 1 ]]; }
  if within 5 one_window && alive "$app_pid"; then
    pass "No keeps the window"
    ending="Yes to the question"
  else
    fail "No keeps the window"
  fi
else
  fail "closing with unsaved text asks"
fi

# Stopping: the program and the web processes it started must all end, by Yes to the close question
# when it came, else by TERM.
family="$app_pid $(descendants "$app_pid" | tr '\n' ' ')"
if [[ "$ending" == "Yes to the question" ]]; then
  python3 "$root/tests/window/close_window.py" "$wid"
  within 5 asked && xdotool key alt+y
else
  kill -TERM "$app_pid" 2>/dev/null
fi
lingering=""
for _ in $(seq $((stop_limit * 10))); do
  lingering=""
  for pid in $family; do alive "$pid" && lingering+=" $pid"; done
  [[ -z "$lingering" ]] && break
  sleep 0.1
done
if [[ -z "$lingering" ]]; then
  pass "$ending ended the program and its web processes ($(echo $family | wc -w) processes)"
else
  fail "$ending ended the program and its web processes (still running:$lingering)"
  for pid in $lingering; do kill -KILL "$pid" 2>/dev/null; done
fi
wait "$app_pid" 2>/dev/null
app_pid=""

# The shut-down hook stopped the recognition service it took over and forgot it.
if [[ ! -e "$home/.tolvex/p2t_state.json" ]] && within 10 bash -c "! kill -0 $standin_pid 2>/dev/null"; then
  pass "closing the window stopped the recognition service (no state file left, its process ended)"
else
  fail "closing the window stopped the recognition service ($(cat "$home/.tolvex/p2t_state.json"))"
fi

if [[ $failed -gt 0 ]]; then
  echo "--- program output"
  cat "$work/stdout" "$work/stderr"
fi
echo "screenshot: $shot"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
