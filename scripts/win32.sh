#!/usr/bin/env bash
# Cross-compiles the plain Win32 layer of the Windows program (host/win32) with mingw-w64 into
# build-win32/ and runs its tests under wine (with a virtual display for its windows), after
# checking that the program's POSIX calls stay behind their platform guard
# (win32-posix-check.sh). Skips cleanly when mingw-w64 is not installed, and runs no tests when
# wine is not.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRISKO_WIN32_BUILD_DIR:-$root/build-win32}"
if ! command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1; then
  echo "[win32] mingw-w64 is not installed: the Win32 layer is not built"
  exit 0
fi
# The rest of the program is not built for Windows here: its POSIX calls are checked for their guards.
bash "$root/scripts/win32-posix-check.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root/host/win32" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/host/win32/mingw-w64.cmake"
fi
cmake --build "$build"
if [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null 2>&1 || command -v wine >/dev/null 2>&1; then
  (cd "$build" && ctest --output-on-failure)
else
  echo "[win32] wine is not installed: the Win32 layer is built, its tests are not run"
fi
