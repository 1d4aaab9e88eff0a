#!/bin/sh
# The installer in a home whose name holds a blank and the characters the desktop entry and sed treat
# specially: the entry it writes validates, and opening a document through it starts the installed
# program with that document as its one argument.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d "${TMPDIR:-/tmp}/penvara-installer-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { printf 'installer test: %s\n' "$*" >&2; exit 1; }

# A payload with a stand-in program that records its arguments, one a line.
tree="$work/tree"
mkdir -p "$tree/bin" "$tree/share/applications" "$tree/share/icons/hicolor/scalable/apps" "$tree/share/metainfo"
cat > "$tree/bin/penvara" <<'PROGRAM'
#!/bin/sh
printf '%s\n' "$@" > "$PENVARA_TEST_RECORD"
PROGRAM
chmod 755 "$tree/bin/penvara"
cp "$root/packaging/app.penvara.Penvara.desktop" "$tree/share/applications/"
cp "$root/packaging/app.penvara.Penvara.svg" "$tree/share/icons/hicolor/scalable/apps/"
echo '<component/>' > "$tree/share/metainfo/app.penvara.Penvara.metainfo.xml"
installer="$work/installer.run"
{ cat "$root/packaging/installer_head.sh"; tar -C "$tree" -cz .; } > "$installer"

install_into() { # home
  mkdir -p "$1"
  HOME="$1" XDG_DATA_HOME="$1/.local/share" sh "$installer" --silent || fail "installing into $1 failed"
  desktop="$1/.local/share/applications/app.penvara.Penvara.desktop"
  desktop-file-validate "$desktop" || fail "the entry for $1 does not validate: $(grep ^Exec= "$desktop")"
}

for name in 'plain' 'two words' 'a&b|c' 'back\slash "quoted" $HOME `x`'; do
  home="$work/$name"
  install_into "$home"
  document="$work/my notes & more.md"
  : > "$document"
  record="$work/record"
  rm -f "$record"
  PENVARA_TEST_RECORD="$record" gio launch "$desktop" "$document" 2>/dev/null || true
  for _ in $(seq 100); do [ -s "$record" ] && break; sleep 0.05; done
  [ "$(cat "$record" 2>/dev/null)" = "$document" ] \
    || fail "opening a document through $(grep ^Exec= "$desktop") gave: $(cat "$record" 2>/dev/null || echo nothing)"
done

# A percent sign is written doubled, as field codes require (the desktop's launcher then looks for the
# doubled name before expanding it, so it is checked here as text only).
install_into "$work/50%"
grep -qF "Exec=\"$work/50%%/.local/bin/penvara\" %f" "$desktop" || fail "percent sign not doubled: $(grep ^Exec= "$desktop")"
echo "installer paths test passed"
