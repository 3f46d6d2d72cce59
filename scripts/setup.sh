#!/usr/bin/env bash
# Installs, only where missing, everything the build, the tests and the program need:
# Debian packages, then the npm packages that ship our fonts and icons (pinned by the lockfile).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  cmake ninja-build g++ ccache lld pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev
  qcoro-qt6-dev
  libleveldb-dev libsnappy-dev libssl-dev zlib1g-dev libbenchmark-dev
  # Qt Multimedia's GStreamer backend; libav decodes the studio's MP4 (H.264) videos
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  qt6-image-formats-plugins
  fonts-jetbrains-mono xvfb xauth openssl
  # a face with Arabic and Hebrew letters, which the report PDF prints shaped
  fonts-dejavu-core
  # woff2_decompress: the interface font is shipped as TrueType, which opens without decompressing
  woff2
  # pdftotext and pdftoppm read the exported report PDFs back in the tests
  poppler-utils
  # three Markdown readers (CommonMark, Python-Markdown and the original Markdown without
  # fences) render the exported Markdown in the tests and the export's fuzz run
  cmark python3-markdown markdown
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node.js may come from elsewhere with its own npm; only fall back to Debian's when npm is absent.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)

if ((${#missing[@]})); then
  echo "[setup] installing: ${missing[*]}"
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "[setup] Debian packages present"
fi

# Asset packages: installed from the lockfile, never updated on the fly.
if [ ! -f "$root/assets/npm/node_modules/.package-lock.json" ] || \
   ! cmp -s "$root/assets/npm/package-lock.json" "$root/assets/npm/node_modules/.brisko-lock" ; then
  echo "[setup] installing asset packages"
  (cd "$root/assets/npm" && npm ci --no-audit --no-fund --loglevel=error && cp package-lock.json node_modules/.brisko-lock)
else
  echo "[setup] asset packages present"
fi
