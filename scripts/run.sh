#!/usr/bin/env bash
# Sets up, builds (optimised, into build-release/) and starts the application on its embedded
# workspace.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRISKO_RUN_BUILD_DIR:-$root/build-release}"
bash "$root/scripts/setup.sh"
BRISKO_BUILD_DIR="$build" BRISKO_BUILD_TYPE=RelWithDebInfo BRISKO_BUILD_TARGETS=Brisko \
  bash "$root/scripts/build.sh" -DBRISKO_BENCH=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "[run] no display found: starting Brisko under a virtual display (xvfb-run)"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bin/Brisko" "$@"
fi
exec "$build/bin/Brisko" "$@"
