#!/usr/bin/env bash
# Builds the course (installing what is missing) and starts a program in this
# terminal: chapter01 unless another is named (chapter03 ... chapter14, kelmo,
# rastu, vondi).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
exec "build/${1:-chapter01}"
