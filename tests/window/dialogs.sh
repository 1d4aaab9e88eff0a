#!/usr/bin/env bash
# The window's own look and dialogs, on a private Xvfb screen and session bus with a temporary HOME: every
# icon the page draws is an SVG with a size and a drawing (no text symbol a font may lack); the HTML
# export's save dialog starts in the document's folder with the next free name and the HTML file type,
# asks in Chinese before replacing a file, exports nothing when cancelled and writes the name it
# proposed when accepted; the close question's buttons read "是"/"否" and do what they say. The dialogs are read through
# the accessibility tree (tests/window/gtk_dialogs.py), the page through its reported rectangles.
#   tests/window/dialogs.sh
# PENVARA_BIN picks the program; screenshots go to PENVARA_WINDOW_SHOTS.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
# The accessibility tree lives on the session bus: give the program and this script a private one.
if [[ -z "${PENVARA_DIALOGS_BUS:-}" ]]; then
  PENVARA_DIALOGS_BUS=1 exec dbus-run-session -- "$0" "$@" 2> >(grep -v '^dbus-daemon\|^SpiRegistry' >&2)
fi
bin="${PENVARA_BIN:-$root/build/penvara}"
shots="${PENVARA_WINDOW_SHOTS:-$(mktemp -d "${TMPDIR:-/tmp}/penvara-window-shots-XXXXXX")}"
mkdir -p "$shots"

source "$root/tests/window/window_lib.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/penvara-dialogs-XXXXXX")"
home="$work/home"
notes="$work/notes"
mkdir -p "$home" "$notes"
printf '# Paper\n\nSome text.\n' >"$notes/paper.md"
printf 'an earlier export\n' >"$notes/paper.html"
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

env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME -u NO_AT_BRIDGE \
  HOME="$home" PENVARA_PAGE_FRAGMENT="$(rects_fragment)" "$bin" "$notes" >"$work/app.out" 2>&1 &
app_pid=$!

# The dialogs of the program as JSON (see gtk_dialogs.py), and a jq test over them.
dialogs() { /usr/bin/python3 "$root/tests/window/gtk_dialogs.py" show 2>/dev/null; }
dialogs_match() { dialogs | jq -e "$1" >/dev/null 2>&1; }
press() { /usr/bin/python3 "$root/tests/window/gtk_dialogs.py" press "$1" 2>/dev/null; }
# What the dialog titled $1 shows, for a failure's message.
shown() { dialogs | jq -c --arg t "$1" '.[] | select(.title == $t)'; }

# Every icon shown is an SVG with a size and a drawing, at least $1 of them, and no interface text holds a
# symbol a font may lack.
icons_drawn() {
  jq -e --argjson least "$1" '(.icons | length) >= $least
    and all(.icons[]; .tag == "svg" and .width > 0 and .height > 0 and .drawn)
    and (.symbols | length) == 0' "$work/rects.json" >/dev/null 2>&1
}
icons_report() { jq -c '{icons: [.icons[] | select(.tag != "svg" or .drawn | not)], symbols}' "$work/rects.json"; }

within 30 has_window || { fail "the window opened"; report; }
wid="$(window_id)"
within 30 has_control 'paper\.md$' treeitem || { fail "the workspace is listed"; report; }
if within 10 icons_drawn 5; then
  pass "the sidebar's $(jq '.icons | length' "$work/rects.json") icons are drawn SVGs, no font symbols"
else
  fail "the sidebar's icons are drawn SVGs, no font symbols ($(icons_report))"
fi

click_control 'paper\.md$' treeitem
within 10 has_control '^导出 HTML$' button || { fail "the editor opened with its toolbar"; report; }
if within 10 icons_drawn 15; then
  pass "with the editor, all $(jq '.icons | length' "$work/rects.json") icons are drawn SVGs, no font symbols"
else
  fail "with the editor, all icons are drawn SVGs, no font symbols ($(icons_report))"
fi
import -window root "$shots/dialogs-icons.png" 2>/dev/null

# The save dialog: the document's folder, the next free name, the HTML file type.
failed_before=$failed
chooser='any(.[]; .title == "选择保存路径")'
click_control '^导出 HTML$' button
within 20 dialogs_match "$chooser" || { fail "the HTML export opens the save dialog"; report; }
pass "the HTML export opens the save dialog"
import -window root "$shots/dialogs-save.png" 2>/dev/null
check "it proposes the next free name, paper (1).html" \
  within 5 dialogs_match '.[] | select(.title == "选择保存路径") | .texts | index("paper (1).html")'
check "it starts in the document's folder" \
  within 5 dialogs_match '.[] | select(.title == "选择保存路径") | .checked | index("notes")'
check "its file type is HTML" \
  dialogs_match '.[] | select(.title == "选择保存路径") | .combos | any(.[]; type == "string" and startswith("HTML 网页"))'
[[ $failed -gt $failed_before ]] && echo "the save dialog shows: $(shown 选择保存路径)"

# A taken name asks first, in Chinese; No goes back to the chooser. (A GTK question is named for its kind
# in the accessibility tree, not by its title: find it by its text.)
replace_text='“paper.html”已存在，要替换它吗？'
question="any(.[]; .labels | index(\"$replace_text\"))"
xdotool key ctrl+a
xdotool type --delay 20 'paper.html'
xdotool key Return
if within 10 dialogs_match "$question"; then
  import -window root "$shots/dialogs-replace.png" 2>/dev/null
  check "saving over paper.html asks $replace_text with 是/否" dialogs_match \
    ".[] | select(.labels | index(\"$replace_text\")) | .buttons | sort == [\"否\", \"是\"]"
  press 否
  check "否 goes back to the save dialog" within 10 dialogs_match "($question | not) and $chooser"
else
  fail "saving over paper.html asks first"
fi

# Cancel: no dialog, nothing written, the editor free again. (The tree names a button by its label
# without the mnemonic's underline.)
press "取消(C)"
no_dialog() { dialogs_match 'length == 0'; }
editor_free() { [[ -s "$work/rects.json" ]] && ! has_control '^处理中' && has_control '^导出 HTML$' button; }
check "取消 closes the save dialog" within 10 no_dialog
check "the editor is free again" within 10 editor_free
check "cancelling wrote nothing" test "$(cat "$notes/paper.html")" = "an earlier export" -a ! -e "$notes/paper (1).html"

# Accepting the proposal writes it; the first export installs the converter from the build's archive.
click_control '^导出 HTML$' button
if within 20 dialogs_match "$chooser" && within 5 dialogs_match '.[] | .texts | index("paper (1).html")'; then
  xdotool key Return
  exported() { grep -q '<title>paper</title>' "$notes/paper (1).html" 2>/dev/null; }
  check "accepting wrote paper (1).html beside the document" within 120 exported
else
  fail "the second export proposes paper (1).html again"
fi

# The close question's buttons read 是/否; 否 keeps the window, 是 ends the program.
click_control '' textbox
xdotool key ctrl+End
xdotool type --delay 30 ' unsaved'
within 10 control_has_class '^关闭$' button modified || fail "the tab shows the unsaved text"
python3 "$root/tests/window/close_window.py" "$wid"
closing='any(.[]; .labels | index("有未保存的更改，确定退出？"))'
if within 10 dialogs_match "$closing"; then
  check "the close question's buttons read 是/否" \
    dialogs_match '.[] | select(.labels | index("有未保存的更改，确定退出？")) | .buttons | sort == ["否", "是"]'
  press 否
  check "否 keeps the window" within 10 dialogs_match 'length == 0'
  alive "$app_pid" || fail "the program still runs after 否"
  python3 "$root/tests/window/close_window.py" "$wid"
  within 10 dialogs_match "$closing" && press 是
  ended() { ! alive "$app_pid"; }
  check "是 ends the program" within 10 ended
  wait "$app_pid" 2>/dev/null
  app_pid=""
else
  fail "closing with unsaved text asks"
fi
report
