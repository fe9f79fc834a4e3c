#!/usr/bin/env bash
# The contributor's build: installs what the build and every test need, where
# it is missing, then configures (warnings are errors) and builds everything.
# Takes the build folder and any CMake options:
#   bash scripts/setup.sh build
#   CXX=clang++ bash scripts/setup.sh build-clang -DCMAKE_BUILD_TYPE=Debug
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
source "$root/scripts/packages.sh"

# Debian packages: both compilers (clang with its runtime for the fuzzers and
# sanitizers), the build tools, the test libraries, the terminal emulator the
# end-to-end tests read the screen through, the man page renderer, for the
# course disk the assembler, the floppy tools and the DOS emulator its
# programs are run under, and the second 8086 the practice PC's tests compare
# against.
course_install_packages g++ clang libclang-rt-dev cmake make pkg-config libgtest-dev libvterm-dev \
    man-db nasm mtools dosbox libx86emu-dev

build_dir=$1
shift
cmake -S "$root" -B "$build_dir" -DCOURSE_WERROR=ON "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
