#!/usr/bin/env bash
# The release as a user gets it: builds it with a throwaway signing key, installs it into a temporary HOME,
# checks the desktop entry and the AppStream file, starts the installed program in browser mode and calls
# the bridge, then installs again over the running installation. Prints the installer's size, the install
# time and the start-up time to the first answered call.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d "${TMPDIR:-/tmp}/penvara-release-XXXXXX")
server=""
cleanup() {
  [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "release test: $*" >&2; exit 1; }
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

openssl genpkey -algorithm ed25519 -out "$work/key.pem" 2>/dev/null
"$root/tools/release.sh" "$work/key.pem" "$work/dist" | tail -1
installer="$work/dist/penvara-amd64-installer.run"
openssl pkey -in "$work/key.pem" -pubout -out "$work/public.pem"
openssl pkeyutl -verify -pubin -inkey "$work/public.pem" -rawin -in "$installer" -sigfile "$installer.sig" >/dev/null \
  || fail "the installer's signature does not verify"
version=$(sed -n 's/^set(PENVARA_VERSION "\([^"]*\)".*/\1/p' "$root/CMakeLists.txt")
[[ "$(cat "$work/dist/version.txt")" == "$version" ]] || fail "version.txt does not hold the build's version"
manifest="$work/dist/manifest.json"
openssl pkeyutl -verify -pubin -inkey "$work/public.pem" -rawin -in "$manifest" -sigfile "$manifest.sig" >/dev/null \
  || fail "the manifest's signature does not verify"
[[ "$(cat "$manifest")" == "{\"version\":\"$version\",\"sha256\":\"$(sha256sum "$installer" | cut -d' ' -f1)\"}" ]] \
  || fail "the manifest does not bind the version to the installer's digest: $(cat "$manifest")"

home="$work/home"
prefix="$home/.local"
mkdir -p "$home"
start=$(now)
HOME="$home" sh "$installer" --silent
echo "installer: $(stat -c %s "$installer") bytes, installed in $(elapsed "$start" "$(now)") s"
for file in bin/penvara bin/penvara-notes lib/penvara/libexec/penvara/penvara-window \
  share/applications/app.penvara.Penvara.desktop \
  share/icons/hicolor/scalable/apps/app.penvara.Penvara.svg share/metainfo/app.penvara.Penvara.metainfo.xml; do
  [[ -e "$prefix/$file" ]] || fail "$prefix/$file is missing after the installation"
done
# The page's test-only switches (writing files named in an address) are built only into test builds.
! grep -qaF 'test-rects' "$prefix/bin/penvara" || fail "the release carries the page's test-only switch"
# The path is quoted by the desktop entry's rules; this one needs no escapes inside the quotes.
grep -qxF "Exec=\"$prefix/bin/penvara\" %f" "$prefix/share/applications/app.penvara.Penvara.desktop" \
  || fail "the desktop entry does not start the installed program"
desktop-file-validate "$prefix/share/applications/app.penvara.Penvara.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/app.penvara.Penvara.metainfo.xml" >/dev/null

# The installed program in browser mode, timed from its start to the first answered bridge call.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/notes"
start=$(now)
HOME="$home" "$prefix/bin/penvara" --serve --port "$port" "$work/notes" > "$work/serve.out" 2>&1 &
server=$!
call() {
  local token
  token=$(sed -n 's/.*#token=\([0-9a-f]*\).*/\1/p' "$work/serve.out")
  [[ -n "$token" ]] && curl -sf -H "X-Penvara-Token: $token" -H 'Content-Type: application/json' \
    -d '{"method":"system.System.GetVersion","args":[]}' "http://127.0.0.1:$port/api/call"
}
for _ in $(seq 200); do reply=$(call) && break; sleep 0.05; done
[[ "${reply:-}" == "{\"result\":\"$(cat "$work/dist/version.txt")\"}" ]] || fail "the installed program answered: ${reply:-nothing}"
echo "start-up to the first answered call: $(elapsed "$start" "$(now)") s"
# Browser mode is a server: the window's toolkit and web engine stay out of its process.
! grep -qE 'libgtk|libwebkit' "/proc/$server/maps" || fail "browser mode loaded the window's libraries"
# and libcurl waits for the first transfer.
! grep -q 'libcurl' "/proc/$server/maps" || fail "browser mode loaded libcurl before any transfer"

# Again over the running installation, with a link planted where a file is written: the link is replaced,
# the file it points to is left alone, and the running program keeps answering.
echo keep > "$work/outside"
ln -sf "$work/outside" "$prefix/share/metainfo/app.penvara.Penvara.metainfo.xml"
HOME="$home" sh "$installer" /S
[[ "$(cat "$work/outside")" == keep ]] || fail "the installer wrote through a link"
[[ ! -L "$prefix/share/metainfo/app.penvara.Penvara.metainfo.xml" ]] || fail "the planted link is still there"
[[ -z "$(ls -A "$prefix/lib" | grep -v '^penvara$' || true)" ]] || fail "the installer left folders behind: $(ls -A "$prefix/lib")"
call >/dev/null || fail "the running program stopped answering during the second installation"
HOME="$home" "$prefix/bin/penvara" --version >/dev/null || fail "the reinstalled program does not start"
echo "release test passed"
