#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test: the optimised build, then
# the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the thread-pool tests under ThreadSanitizer, then each libFuzzer harness
# for a few seconds (skipped with a message where clang cannot build them).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

echo "== release build and tests"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
(cd build && ctest --output-on-failure -j "$jobs")

echo "== address and undefined-behaviour sanitizers"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSYMTOEP_SANITIZE=address,undefined -DSYMTOEP_BUILD_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")

echo "== thread sanitizer (tests labelled threads)"
bash scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSYMTOEP_SANITIZE=thread -DSYMTOEP_BUILD_BENCH=OFF -DSYMTOEP_BUILD_APPS=OFF
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs" -L threads)

echo "== fuzzing harnesses, briefly"
bash scripts/fuzz.sh 5
echo "== all tests passed"
