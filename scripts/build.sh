#!/usr/bin/env bash
# Configures (once) and builds into build/ (a debug build) with Ninja and ccache.
# BRISKO_BUILD_DIR picks another folder, BRISKO_BUILD_TYPE the build type of a new folder,
# BRISKO_BUILD_TARGETS (space separated) builds only those targets; arguments go to the first
# configure (e.g. -DBRISKO_SANITIZE=ON).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRISKO_BUILD_DIR:-$root/build}"

# ccache across clones in different folders, with the precompiled header.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
# Hash files by inode where unchanged: a cache hit otherwise re-reads the large precompiled header.
export CCACHE_INODECACHE="${CCACHE_INODECACHE:-true}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BRISKO_BUILD_TYPE:-Debug}" "$@"
fi
jobs="${BRISKO_JOBS:-$(nproc)}"
targets=()
for t in ${BRISKO_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j "$jobs" "${targets[@]}"
