#!/bin/sh
# Penvara installer: a shell script followed by its payload (a gzip-compressed tar of the installed tree).
#   penvara-amd64-installer.run [--prefix DIR] [/S | --silent]
# Installs for the current user into ~/.local (or DIR) without root. The new files are unpacked beside the
# old installation and take its place by renaming, so a failure half-way leaves the old one working and a
# running program keeps running.
set -eu

prefix="${HOME:?HOME is not set}/.local"
silent=0
while [ $# -gt 0 ]; do
  case "$1" in
    /S | --silent) silent=1 ;;
    --prefix) [ $# -ge 2 ] || { echo "--prefix needs a folder" >&2; exit 2; }; prefix=$2; shift ;;
    --prefix=*) prefix=${1#--prefix=} ;;
    -h | --help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
case "$prefix" in /*) ;; *) prefix="$(pwd)/$prefix" ;; esac
# A line break cannot be written into the desktop entry's Exec line.
case "$prefix" in *'
'*) echo "the installation folder's name holds a line break: $prefix" >&2; exit 2 ;; esac

say() { [ "$silent" = 1 ] || echo "$@"; }

app_dir="$prefix/lib/penvara"
mkdir -p "$prefix/lib" "$prefix/bin" "$prefix/share/applications" "$prefix/share/metainfo" \
  "$prefix/share/icons/hicolor/scalable/apps"
staging=$(mktemp -d "$prefix/lib/.penvara-new.XXXXXX")
trap 'rm -rf "$staging"' EXIT

# The payload starts on the line after the marker.
skip=$(awk '/^__PENVARA_PAYLOAD__$/ { print NR + 1; exit }' "$0")
tail -n +"$skip" "$0" | tar -xz -C "$staging" --no-same-owner --no-same-permissions
[ -x "$staging/bin/penvara" ] || { echo "the installer's payload is incomplete" >&2; exit 1; }

# Swap the new tree in by renaming; the old one is removed only once the new one is in place.
if [ -e "$app_dir" ] || [ -L "$app_dir" ]; then
  old="$prefix/lib/.penvara-old.$$"
  mv -T "$app_dir" "$old"
  mv -T "$staging" "$app_dir" || { mv -T "$old" "$app_dir"; exit 1; }
  rm -rf "$old"
else
  mv -T "$staging" "$app_dir"
fi
trap - EXIT

# Replaces a file by renaming a new one over it, so a link planted at the name is replaced, never
# written through.
place() { # source target mode
  tmp="$2.new.$$"
  rm -f "$tmp"
  cp "$1" "$tmp"
  chmod "$3" "$tmp"
  mv -fT "$tmp" "$2"
}
link() { # target name
  tmp="$2.new.$$"
  rm -f "$tmp"
  ln -s "$1" "$tmp"
  mv -fT "$tmp" "$2"
}

for program in "$app_dir"/bin/*; do
  link "$program" "$prefix/bin/$(basename "$program")"
done
# The program's path as one argument of a desktop entry's Exec line: in double quotes with \ " ` $
# escaped, then every backslash doubled again because the line is itself an escaped string, and % doubled
# because it starts field codes. Finally escaped for the sed replacement below.
exec_arg() {
  printf '%s' "$1" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g' -e 's/^/"/' -e 's/$/"/'
}
sed_replacement() { printf '%s' "$1" | sed -e 's/[\\&|]/\\&/g'; }
desktop="$prefix/share/applications/app.penvara.Penvara.desktop"
program_arg=$(sed_replacement "$(exec_arg "$prefix/bin/penvara")")
sed "s|^Exec=penvara |Exec=$program_arg |" "$app_dir/share/applications/app.penvara.Penvara.desktop" > "$staging.desktop"
place "$staging.desktop" "$desktop" 644
rm -f "$staging.desktop"
place "$app_dir/share/icons/hicolor/scalable/apps/app.penvara.Penvara.svg" \
  "$prefix/share/icons/hicolor/scalable/apps/app.penvara.Penvara.svg" 644
place "$app_dir/share/metainfo/app.penvara.Penvara.metainfo.xml" "$prefix/share/metainfo/app.penvara.Penvara.metainfo.xml" 644

# Menu and "Open with": refresh the desktop's caches and make Penvara the Markdown handler when the tools
# are there; an installation without them still works.
if command -v update-desktop-database >/dev/null 2>&1; then update-desktop-database -q "$prefix/share/applications" || true; fi
if command -v xdg-mime >/dev/null 2>&1; then xdg-mime default app.penvara.Penvara.desktop text/markdown || true; fi
if command -v gtk-update-icon-cache >/dev/null 2>&1; then gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" || true; fi

say "Penvara is installed in $app_dir; start it with $prefix/bin/penvara"
exit 0
__PENVARA_PAYLOAD__
