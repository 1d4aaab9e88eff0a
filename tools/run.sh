#!/usr/bin/env bash
# Sets everything up and starts Penvara: the window when a display is available, otherwise browser mode,
# which prints the address to open. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec build/penvara "$@"
fi
echo "No display found: starting browser mode."
exec build/penvara --serve "$@"
