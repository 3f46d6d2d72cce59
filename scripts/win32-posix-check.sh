#!/usr/bin/env bash
# Keeps every POSIX call of the program behind its platform guard: each source file that includes
# a POSIX header is compiled for a Windows target with mingw-w64, syntax only. Qt for Windows is
# not installed here, so the host's Qt headers stand in for it (they are the same files; the
# Windows build would add only its configuration), with the libraries' own headers beside them.
# Skips cleanly without mingw-w64 or the Qt headers. Called by scripts/win32.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The POSIX-threads flavour: the default one has no std::mutex in Debian's mingw-w64.
cxx=x86_64-w64-mingw32-g++-posix
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "[win32] mingw-w64 (posix threads) is not installed: the POSIX guards are not checked"
  exit 0
fi
qt="${BRISKO_QT_HEADERS:-$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || true)}"
[ -n "$qt" ] || qt=/usr/include/x86_64-linux-gnu/qt6
if [ ! -f "$qt/QtCore/qglobal.h" ]; then
  echo "[win32] the Qt headers are not installed: the POSIX guards are not checked"
  exit 0
fi

# Only the libraries' header folders, never the host's /usr/include (its C library is not Windows').
libs="$(mktemp -d)"
trap 'rm -rf "$libs"' EXIT
for dir in leveldb qcoro6; do
  if [ -d "/usr/include/$dir" ]; then ln -s "/usr/include/$dir" "$libs/$dir"; fi
done
flags=(-std=c++20 -fsyntax-only -DQT_STATIC -I"$root" -I"$qt" -I"$libs" -I"$libs/qcoro6" -I"$libs/qcoro6/QCoro"
       -I"$libs/qcoro6/qcoro")
for module in "$qt"/Qt*; do flags+=(-I"$module"); done

posix='#include <(unistd|fcntl|poll|dlfcn|pthread|dirent|pwd|grp|malloc|signal|termios|syslog)\.h>|#include <(sys|netinet|arpa)/'
mapfile -t files < <(cd "$root" && grep -rlE "$posix" --include='*.cpp' cloud server src host | grep -v '^host/win32/' | sort)
if [ "${#files[@]}" -eq 0 ]; then
  echo "[win32] no source file includes a POSIX header"
  exit 0
fi
echo "[win32] checking that the POSIX calls of ${#files[@]} files are guarded for Windows"
failed=0
for file in "${files[@]}"; do
  if ! out="$("$cxx" "${flags[@]}" "$root/$file" 2>&1)"; then
    echo "[win32] $file does not compile for Windows: a POSIX call outside its platform guard?"
    echo "$out" | grep -E 'error|fatal' | head -20
    failed=1
  fi
done
exit "$failed"
