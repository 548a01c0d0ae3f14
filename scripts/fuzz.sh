#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for a while:
#   scripts/fuzz.sh [seconds per harness, default 5] [parallel jobs, default 1]
# Each harness starts from its seeds in fuzz/corpus/<name> and grows a
# working corpus in build-fuzz/corpus/<name>; a finding stops the run with
# the input in build-fuzz/artifacts/.  Without clang or libFuzzer the
# harnesses are skipped with a message (status 0).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
seconds=${1:-5}
jobs=${2:-1}
build=build-fuzz

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "fuzz: skipped, clang is not installed"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "fuzz: skipped, clang cannot link libFuzzer here"
  exit 0
fi

# Only the harnesses and what they need are built.
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSYMTOEP_SANITIZE=address,undefined -DSYMTOEP_BUILD_FUZZ=ON \
  -DSYMTOEP_BUILD_TESTS=OFF -DSYMTOEP_BUILD_BENCH=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target fuzz_column fuzz_intervals

mkdir -p "$build/artifacts" "$build/logs"
status=0
for harness in fuzz_column fuzz_intervals; do
  corpus="$build/corpus/$harness"
  log="$build/logs/$harness.log"
  mkdir -p "$corpus"
  rm -f "$build"/fuzz-*.log
  echo "== $harness, $seconds s, $jobs job(s)"
  options=(-max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048
           -artifact_prefix="artifacts/$harness-" -print_final_stats=1)
  if ((jobs > 1)); then
    # Each job writes build-fuzz/fuzz-<job>.log; they share the corpus.
    options+=(-jobs="$jobs" -workers="$jobs")
  fi
  if (cd "$build" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "./fuzz/$harness" "${options[@]}" "corpus/$harness" "$here/fuzz/corpus/$harness") \
        >"$log" 2>&1; then
    # With several jobs the figures are in the jobs' own logs.
    logs=("$log")
    ((jobs > 1)) && logs=("$build"/fuzz-*.log)
    grep -h -E "stat::number_of_executed_units|stat::new_units_added|DONE" "${logs[@]}" || true
  else
    tail -n 60 "$log"
    echo "fuzz: $harness found a fault (inputs in $build/artifacts/, log in $log)"
    status=1
  fi
done
exit $status
