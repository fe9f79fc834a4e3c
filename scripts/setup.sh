#!/usr/bin/env bash
# Installs what the build and the tests need, where it is missing, then
# configures and builds. Sourced by run.sh and test.sh; takes the build folder
# and any CMake options as arguments.
set -euo pipefail

# Debian packages: compiler, build tools, the test libraries and the terminal
# emulator the end-to-end tests read the screen through, clang for the fuzzers,
# and for the course disk the assembler, the floppy tools and the DOS
# emulator its programs are run under; libx86emu, which the CPU tests compare with.
packages=(g++ cmake make pkg-config libgtest-dev libvterm-dev clang libclang-rt-dev nasm mtools dosbox libx86emu-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  elif command -v sudo >/dev/null 2>&1; then
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ${missing[*]}) and run this again." >&2
    exit 1
  fi
fi

build_dir=$1
shift
cmake -S "$(dirname "$0")/.." -B "$build_dir" "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
