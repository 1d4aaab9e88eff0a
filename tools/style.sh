#!/usr/bin/env bash
# The written conventions, checked or applied: clang-format for C++, Prettier for the page, its tests and
# measuring scripts, ESLint for the page.  Usage: tools/style.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

fix=false
[[ "${1:-}" == "--fix" ]] && fix=true

mapfile -t cpp < <(git ls-files '*.cpp' '*.hpp')
js_paths=(src ../tests/e2e ../tools/measure)

if $fix; then
  clang-format -i "${cpp[@]}"
  (cd frontend && npx --no-install prettier --log-level warn --write "${js_paths[@]}" &&
    npx --no-install eslint --fix src)
  exit
fi

status=0
clang-format --dry-run --Werror "${cpp[@]}" || { echo "C++ formatting differs: run tools/style.sh --fix"; status=1; }
(cd frontend && npx --no-install prettier --log-level warn --check "${js_paths[@]}") ||
  { echo "Page formatting differs: run tools/style.sh --fix"; status=1; }
(cd frontend && npx --no-install eslint --max-warnings 0 src) || status=1
exit $status
