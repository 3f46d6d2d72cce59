#!/usr/bin/env bash
# Sets up, builds and runs every test under AddressSanitizer and UndefinedBehaviorSanitizer, in
# build-asan/ (its own folder; the same ccache). Any sanitizer report fails the test it comes
# from. Extra arguments go to CTest (e.g. -R local_store).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRISKO_TEST_BUILD_DIR:-$root/build-asan}"
bash "$root/scripts/setup.sh"
BRISKO_BUILD_DIR="$build" bash "$root/scripts/build.sh" -DBRISKO_SANITIZE=ON -DBRISKO_BENCH=OFF
cd "$build"
ctest --output-on-failure --timeout 300 -j "${BRISKO_TEST_JOBS:-$(nproc)}" "$@"
