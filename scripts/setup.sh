#!/usr/bin/env bash
# The contributor's build: installs what the build and every test need, where
# it is missing, then configures (warnings are errors) and builds everything.
# Takes the build folder and any CMake options:
#   bash scripts/setup.sh build
#   CXX=clang++ bash scripts/setup.sh build-clang -DCMAKE_BUILD_TYPE=Debug
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
source "$root/scripts/packages.sh"

course_install_packages "${course_test_packages[@]}"

build_dir=$1
shift
cmake -S "$root" -B "$build_dir" -DCOURSE_WERROR=ON "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
