#!/usr/bin/env bash
# Installs what is missing (Debian packages, the page's npm packages) and builds everything.
# Usage: tools/setup.sh [--with-tests]    Re-running it is quick when nothing changed.
#        tools/setup.sh --sanitize=LIST DIR  Also builds the C++ tests with the sanitizers in LIST
#                                            (address,undefined or thread) in the build folder DIR.
set -euo pipefail
cd "$(dirname "$0")/.."

lists=(tools/packages-build.txt)
[[ "${1:-}" == "--with-tests" || "${1:-}" == --sanitize=* ]] && lists+=(tools/packages-test.txt)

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

# Configures and builds one build folder: DIR [TARGET] [CMAKE OPTIONS...]. ccache, when installed, makes
# a rebuild of unchanged sources (a second folder, a new signing key) cheap.
build() {
  local dir=$1 target=$2 options=()
  shift 2
  [[ -f $dir/CMakeCache.txt ]] || options+=(-G Ninja)
  command -v ccache >/dev/null && options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  CCACHE_BASEDIR=$PWD cmake -S . -B "$dir" "${options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  CCACHE_BASEDIR=$PWD cmake --build "$dir" -j"$(nproc)" ${target:+--target "$target"}
}

build build ""
if [[ "${1:-}" == --sanitize=* ]]; then
  build "${2:?usage: tools/setup.sh --sanitize=LIST DIR}" penvara_tests -DPENVARA_SANITIZE="${1#--sanitize=}"
fi
