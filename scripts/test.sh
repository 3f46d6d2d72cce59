#!/usr/bin/env bash
# Sets up, builds and runs every test under AddressSanitizer and UndefinedBehaviorSanitizer, in
# build-asan/ (its own folder; the same ccache). Any sanitizer report fails the test it comes
# from. Extra arguments go to CTest (e.g. -R local_store).
# A new build folder is configured lean (the libraries in unity groups, each test folder's tests
# linked into one executable), which roughly halves a cold build; BRISKO_LEAN=0 configures it
# file by file, as day-to-day builds are.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRISKO_TEST_BUILD_DIR:-$root/build-asan}"
bash "$root/scripts/setup.sh"
lean=(-DBRISKO_UNITY=ON -DBRISKO_GROUP_TESTS=ON)
if [ "${BRISKO_LEAN:-1}" = 0 ]; then lean=(); fi
BRISKO_BUILD_DIR="$build" bash "$root/scripts/build.sh" -DBRISKO_SANITIZE=ON -DBRISKO_BENCH=OFF "${lean[@]}"
cd "$build"
ctest --output-on-failure --timeout 300 -j "${BRISKO_TEST_JOBS:-$(nproc)}" "$@"
