#!/usr/bin/env bash
# Builds the course's web site with emscripten: every program as WebAssembly,
# its page and the terminal widget, in BUILD_WEB/site (default build-web).
# Installs what the build needs where it is missing (Debian's emscripten, the
# font and its tools, nasm and mtools for the course disk, Node.js; the widget from web/package-lock.json).
#   bash web/build-site.sh [BUILD_WEB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
web_build=${1:-build-web}
source "$root/scripts/packages.sh"

course_install_packages emscripten fonts-dejavu-core fonttools python3-brotli nasm mtools
command -v npm >/dev/null || course_install_packages nodejs npm

# Debian's emscripten finds its own node modules only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$root" -B "$web_build" -DCMAKE_BUILD_TYPE=MinSizeRel -DCOURSE_TESTS=OFF \
  -DCOURSE_WERROR=ON >/dev/null
cmake --build "$web_build" -j "$(nproc)" --target site
