#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test: unit,
# content, end-to-end and course-disk tests, a short run of each fuzz target,
# then all the tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

bash scripts/setup.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$jobs"

# A short run of each fuzz target over the kept cases (longer runs by hand:
# tests/fuzz/README.md).
CXX=clang++ bash scripts/setup.sh build-fuzz -DCOURSE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
for target in keys line_editor command_line; do
  mkdir -p "build-fuzz/corpus-$target"
  if build-fuzz/tests/fuzz/fuzz_$target -max_total_time=5 -artifact_prefix=build-fuzz/ "build-fuzz/corpus-$target" "tests/fuzz/corpus/$target" \
       >"build-fuzz/fuzz_$target.log" 2>&1; then
    echo "fuzz_$target: $(grep -o "Done [0-9]* runs" "build-fuzz/fuzz_$target.log"), no failure"
  else
    tail -n 40 "build-fuzz/fuzz_$target.log"
    echo "fuzz_$target failed; its input is in build-fuzz (crash-*)" >&2
    exit 1
  fi
done

bash scripts/setup.sh build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCOURSE_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
