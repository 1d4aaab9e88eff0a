#!/usr/bin/env bash
# Runs the end-to-end tests: the real page in Debian's Chromium against `penvara --serve`.
#   tests/e2e/run.sh [test files...]     (default: every tests/e2e/*.test.mjs)
# PENVARA_BIN picks the program (default build/penvara); screenshots go to PENVARA_E2E_SHOTS (default: a
# new temporary folder, printed). The whole run is bounded by PENVARA_E2E_TIMEOUT seconds (default 1800).
set -u
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

export PENVARA_BIN="${PENVARA_BIN:-$root/build/penvara}"
if [[ ! -x "$PENVARA_BIN" ]]; then
  echo "run.sh: $PENVARA_BIN is missing; build it first (cmake --build build)" >&2
  echo "0 passed, 1 failed"
  exit 1
fi
if [[ ! -d "$root/frontend/node_modules/playwright-core" ]]; then
  echo "run.sh: frontend/node_modules lacks playwright-core; run npm ci in frontend/" >&2
  echo "0 passed, 1 failed"
  exit 1
fi
export PENVARA_E2E_SHOTS="${PENVARA_E2E_SHOTS:-$(mktemp -d "${TMPDIR:-/tmp}/penvara-e2e-shots-XXXXXX")}"

if [[ $# -gt 0 ]]; then files=("$@"); else files=("$here"/*.test.mjs); fi

# A test that takes its functions from node:test itself runs without the runner's time limits; refuse it.
unbounded="$(grep -l "from 'node:test'\|from \"node:test\"\|require('node:test')" "${files[@]}")"
if [[ -n "$unbounded" ]]; then
  echo "run.sh: these tests import node:test directly; import test, before and after from ./runner.mjs:" >&2
  echo "$unbounded" >&2
  echo "0 passed, 1 failed"
  exit 1
fi

tap="$(mktemp "${TMPDIR:-/tmp}/penvara-e2e-tap-XXXXXX")"
trap 'rm -f "$tap"' EXIT

# TAP on the terminal and in a file for the closing count. Each test and hook also has its own time limit
# (runner.mjs); this one catches anything that hangs outside them.
set -o pipefail
timeout --kill-after=10 "${PENVARA_E2E_TIMEOUT:-1800}" \
  node --test --test-reporter=tap "${files[@]}" | tee "$tap"
status=$?

passed="$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$tap" | tail -1)"
failed="$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$tap" | tail -1)"
cancelled="$(sed -n 's/^# cancelled \([0-9]*\)$/\1/p' "$tap" | tail -1)"
passed="${passed:-0}"
failed=$(( ${failed:-0} + ${cancelled:-0} ))
if [[ $status -ne 0 && $failed -eq 0 ]]; then failed=1; fi  # timed out or crashed before counting

if [[ -n "$(ls -A "$PENVARA_E2E_SHOTS" 2>/dev/null)" ]]; then echo "screenshots: $PENVARA_E2E_SHOTS"; fi
echo "$passed passed, $failed failed"
[[ $status -eq 0 && $failed -eq 0 ]]
