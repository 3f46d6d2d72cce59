#!/usr/bin/env bash
# Sets up, builds and runs every test. Extra arguments go to CTest (e.g. -R local_store).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRISKO_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure --timeout 300 -j "${BRISKO_TEST_JOBS:-$(nproc)}" "$@"
