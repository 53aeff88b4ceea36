#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test, then runs each fuzz target for a bounded time.
#   FUZZ_SECONDS=N   seconds of fuzzing in all, shared evenly by the targets (default 160, at
#                    least 5 per target; 0 skips fuzzing)
set -euo pipefail
cd "$(dirname "$0")"
root="$PWD"

. scripts/build-env.sh
jobs=$(nproc)

# Line tables are all the sanitizers' reports need; full debug information costs a quarter more
# compile time and much larger programs to link.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DQUORVEX_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build build-test -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1
(cd build-test && ctest --output-on-failure -j "$jobs")

fuzz_total="${FUZZ_SECONDS:-160}"
if [ "$fuzz_total" -gt 0 ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQUORVEX_FUZZ=ON -DQUORVEX_TESTS=OFF -DQUORVEX_BENCH=OFF "${launcher[@]}" >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzz_all
  targets=()
  for target in build-fuzz/fuzz/fuzz_*; do
    if [ -f "$target" ] && [ -x "$target" ]; then targets+=("$target"); fi
  done
  fuzz_seconds=$(( fuzz_total / (${#targets[@]} > 0 ? ${#targets[@]} : 1) ))
  [ "$fuzz_seconds" -ge 5 ] || fuzz_seconds=5
  for target in "${targets[@]}"; do
    name=$(basename "$target")
    corpus=$(mktemp -d)
    if [ -d "fuzz/corpus/$name" ]; then
      cp -r "fuzz/corpus/$name/." "$corpus/"
    fi
    echo "Fuzzing $name for ${fuzz_seconds}s"
    QT_QPA_PLATFORM=offscreen "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 \
      -artifact_prefix="build-fuzz/$name-" "$corpus" 2>"build-fuzz/$name.log" || {
        tail -n 60 "build-fuzz/$name.log"
        echo "Fuzz target $name failed; the input is in build-fuzz/$name-*"
        exit 1
      }
    rm -rf "$corpus"
  done
fi
echo "All tests passed."
