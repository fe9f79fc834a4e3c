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
# A folder configured with another compiler starts afresh: CMake would
# otherwise drop the cache itself and forget the options given here.
for arg in "$@"; do
  case $arg in
    -DCMAKE_CXX_COMPILER=*)
      cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build_dir/CMakeCache.txt" 2>/dev/null || true)
      if [ -n "$cached" ] && [ "$cached" != "${arg#*=}" ]; then
        rm -rf "$build_dir/CMakeCache.txt" "$build_dir/CMakeFiles"
      fi ;;
  esac
done
cmake -S "$root" -B "$build_dir" -DCOURSE_WERROR=ON "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
