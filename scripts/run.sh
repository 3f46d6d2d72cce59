#!/usr/bin/env bash
# Sets up, builds and starts the application on its embedded workspace.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRISKO_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "[run] no display found: starting Brisko under a virtual display (xvfb-run)"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bin/Brisko" "$@"
fi
exec "$build/bin/Brisko" "$@"
