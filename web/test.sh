#!/usr/bin/env bash
# The web step of test.sh: builds the site with emscripten in BUILD_WEB (warnings
# as errors), the native helper of the browser tests, and runs those tests in
# Debian's chromium against the native programs of NATIVE_BUILD. Installs
# what it needs where it is missing (Debian packages; the widget and the test
# driver from web/package-lock.json with npm ci).
#   bash web/test.sh NATIVE_BUILD BUILD_WEB
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
native_build=$(cd "$1" && pwd -P)
web_build=$2
source "$root/scripts/packages.sh"

bash "$root/web/build-site.sh" "$web_build"
web_build=$(cd "$web_build" && pwd -P)

course_install_packages chromium libvterm-dev
command -v python3 >/dev/null || course_install_packages python3

cmake -S "$root/web/native" -B "$web_build/native" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$web_build/native" -j "$(nproc)"
# The CPU's bench for node, beside the native build's (bench/cpu_bench).
NODE_PATH=/usr/share/nodejs cmake --build "$web_build" -j "$(nproc)" --target cpu_bench_node
node_bench=""
[ -x "$native_build/bench/cpu_bench" ] && node_bench="$web_build/web/cpu_bench_node.js"

COURSE_SITE_DIR="$web_build/site" \
COURSE_NATIVE_BIN="$native_build" \
COURSE_SCREENS_MATCH="$web_build/native/screens_match" \
COURSE_WEB_NPM="$web_build/npm" \
COURSE_WEB_REPORT="$web_build/web-report.txt" \
COURSE_NODE_BENCH="$node_bench" \
  node --test --test-reporter=tap "$root/web/tests/site.test.mjs"
cat "$web_build/web-report.txt"
