#!/usr/bin/env bash
# Sets everything up and runs every test: C++ (CTest), page logic (Vitest), end to end in Chromium,
# and the real window under a virtual display.
set -uo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --sanitize=address,undefined build-asan || exit 1
setup_seconds=$SECONDS

passed=0
failed=0
times=()
suite() {
  local name=$1 start=$SECONDS outcome=passed
  shift
  echo
  echo "=== $name"
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); outcome=FAILED; echo "=== $name FAILED"; fi
  times+=("$(printf '%6ds  %-7s %s' $((SECONDS - start)) "$outcome" "$name")")
}

suite "C++ tests" ctest --test-dir build -j"$(nproc)" --output-on-failure
suite "C++ tests under ASan+UBSan" ctest --test-dir build-asan -j"$(nproc)" --output-on-failure
suite "page tests" bash -c 'cd frontend && npx --no-install vitest run'
suite "page type check" bash -c 'cd frontend && npx --no-install svelte-check --tsconfig ./tsconfig.json --fail-on-warnings'
suite "fuzzing, 20 s a parser" tests/fuzz/run.sh --seconds 20
suite "style" tools/style.sh
suite "end-to-end tests" tests/e2e/run.sh
suite "window smoke test" tests/window/smoke.sh
suite "window cloud login" tests/window/cloud_login.sh
suite "window tab closing" tests/window/close_tab.sh
suite "window document links" tests/window/document_links.sh
suite "window dialogs and icons" tests/window/dialogs.sh
suite "release" tests/release/run.sh

echo
echo "=== times (set-up and build: ${setup_seconds}s)"
printf '%s\n' "${times[@]}"
echo "suites: $passed passed, $failed failed"
((failed == 0))
