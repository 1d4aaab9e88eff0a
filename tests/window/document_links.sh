#!/usr/bin/env bash
# A document cannot take the window away from the app. On a private Xvfb screen with a temporary HOME, the
# window opens a document holding an invisible SVG link stretched over the whole window (position: fixed)
# to a page of this test's own on loopback; that page, if it were ever shown, would ask the bridge to
# write a file. The test clicks in the editor (the link must not reach beyond the preview) and in the
# preview (the link must go to the system's browser: here a recorder set as the default for http), then
# checks that the foreign page was never requested, no foreign bridge call ran, and the app's page still
# saves. Last, the web view's cookie jar and folders are private.
#   tests/window/document_links.sh
# PENVARA_BIN picks the program; screenshots go to PENVARA_WINDOW_SHOTS.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${PENVARA_BIN:-$root/build/penvara}"
shots="${PENVARA_WINDOW_SHOTS:-$(mktemp -d "${TMPDIR:-/tmp}/penvara-window-shots-XXXXXX")}"
mkdir -p "$shots"
work="$(mktemp -d "${TMPDIR:-/tmp}/penvara-links-window-XXXXXX")"
# shellcheck source=tests/window/window_lib.sh
source "$root/tests/window/window_lib.sh"

home="$work/home"
workspace="$work/notes"
doc="$workspace/hostile.md"
hits="$work/foreign-hits.log"
opened="$work/opened.log"
marker="$work/written-by-foreign-page"
mkdir -p "$home/.tolvex" "$home/.config" "$home/.local/share/applications" "$workspace" "$work/bin"
touch "$hits" "$opened"
xvfb_pid="" app_pid="" foreign_pid=""

finish() {
  for pid in $app_pid $foreign_pid; do kill -TERM "$pid" 2>/dev/null; done
  [[ -n "$xvfb_pid" ]] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
report() {
  if [[ $failed -gt 0 ]]; then
    echo "--- foreign page"; cat "$hits"
    echo "--- opened"; cat "$opened"
    echo "--- program output"; cat "$work/app.out" 2>/dev/null
  fi
  echo "screenshots: $shots"
  echo "$passed passed, $failed failed"
  [[ $failed -eq 0 ]]
  exit
}

[[ -x "$bin" ]] || { fail "$bin exists; build it first"; report; }

# The system's browser, as the desktop finds it: a recorder of the addresses it is given.
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$opened" >"$work/bin/browser"
chmod +x "$work/bin/browser"
printf '[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n' \
  "$work/bin/browser" >"$home/.local/share/applications/recorder.desktop"
printf '[Default Applications]\nx-scheme-handler/http=recorder.desktop\nx-scheme-handler/https=recorder.desktop\n' \
  >"$home/.config/mimeapps.list"

python3 "$root/tests/window/foreign_page.py" "$hits" "$marker" >"$work/foreign.out" 2>&1 &
foreign_pid=$!
within 10 grep -q '^listening' "$work/foreign.out" || { fail "the foreign page's server started"; report; }
foreign="http://127.0.0.1:$(cut -d' ' -f2 "$work/foreign.out")"

# The magenta block shows where the preview is; the link covers the window if it can.
cat >"$doc" <<DOC
# Hostile

<div style="background:#ff00ff;height:160px"></div>

<svg style="position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:2147483647" width="100%" height="100%">
<a xlink:href="$foreign/svg-link"><rect width="100%" height="100%" fill="#000" fill-opacity="0"/></a>
</svg>

<math><mi href="$foreign/math-link">x</mi></math>

<style>.cm-editor{visibility:hidden}</style>
DOC
printf '{"showPreview":true}' >"$home/.tolvex/penvara.json"

start_xvfb || { fail "Xvfb started"; report; }
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
  HOME="$home" PENVARA_TRACE=1 "$bin" "$doc" >"$work/app.out" 2>&1 &
app_pid=$!
within 30 has_window || { fail "the window opened"; report; }

# The block's place on the screen, as x y width height, once the preview has drawn it.
block=""
find_block() {
  import -window root "$shots/document.png" 2>/dev/null || return 1
  block="$(convert "$shots/document.png" -fill black +opaque '#ff00ff' -trim -format '%X %Y %w %h' info: 2>/dev/null)"
  [[ "$block" =~ ^\+?[0-9]+\ \+?[0-9]+\ ([2-9][0-9]|[0-9]{3,})\ [0-9]+$ ]]
}
within 30 find_block || { fail "the preview shows the document (block: $block)"; report; }
read -r bx by bw bh <<<"${block//+/}"
pass "the preview shows the document (its block at $bx,$by, ${bw}x$bh)"

saved() { grep -qF -- "$1" "$doc"; }
type_and_save() {
  xdotool type --delay 30 "$1"
  xdotool key ctrl+s
  within 10 saved "$1"
}

# In the editor, left of the preview: the link stays inside the preview, so this is an ordinary click.
click $((bx - 150)) $((by + bh / 2))
xdotool key ctrl+End
if type_and_save 'typed after a click in the editor'; then
  pass "a click in the editor reached the editor and the page saved"
else
  fail "a click in the editor reached the editor and the page saved"
  import -window root "$shots/after-editor-click.png" 2>/dev/null
fi
if [[ ! -s "$opened" ]]; then pass "the click in the editor opened nothing"; else fail "the click in the editor opened nothing ($(cat "$opened"))"; fi

# On the block in the preview: the SVG link's web address goes to the system's browser.
click $((bx + bw / 2)) $((by + bh / 2))
if within 10 grep -qxF "$foreign/svg-link" "$opened"; then
  pass "the preview's SVG link went to the system's browser"
else
  fail "the preview's SVG link went to the system's browser (opened: $(cat "$opened"))"
fi
import -window root "$shots/after-preview-click.png" 2>/dev/null

# The window still shows the app's page: it saves again through the bridge.
click $((bx - 150)) $((by + bh / 2))
xdotool key ctrl+End
if type_and_save 'typed after a click in the preview'; then
  pass "the app's page still answers after the clicks"
else
  fail "the app's page still answers after the clicks"
fi
if [[ ! -s "$hits" ]]; then pass "the foreign page was never requested"; else fail "the foreign page was never requested"; fi
if [[ ! -e "$marker" ]]; then pass "no bridge call from a foreign page ran"; else fail "no bridge call from a foreign page ran"; fi

mode() { stat -c '%a' "$1" 2>/dev/null; }
modes="$(mode "$home/.local/share/penvara") $(mode "$home/.cache/penvara") $(mode "$home/.local/share/penvara/cookies.sqlite")"
if [[ "$modes" == "700 700 600" ]]; then
  pass "the web view's folders are 0700 and its cookie jar 0600"
else
  fail "the web view's folders are 0700 and its cookie jar 0600 (data, cache, jar: $modes)"
fi

kill -TERM "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
app_pid=""
report
