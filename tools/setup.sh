#!/usr/bin/env bash
# Installs what is missing (Debian packages, the page's npm packages) and builds everything.
# Usage: tools/setup.sh [--with-tests]    Re-running it is quick when nothing changed.
set -euo pipefail
cd "$(dirname "$0")/.."

lists=(tools/packages-build.txt)
[[ "${1:-}" == "--with-tests" ]] && lists+=(tools/packages-test.txt)

wanted=$(grep -hv '^#' "${lists[@]}" | sed '/^$/d')
# Node and npm: Debian's own are enough; a newer Node that is already installed is kept.
command -v node >/dev/null && command -v npm >/dev/null || wanted+=$'\nnodejs\nnpm'

missing=()
for pkg in $wanted; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

generator=()
[[ -f build/CMakeCache.txt ]] || generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
