#!/usr/bin/env bash
# Builds the benchmarks optimised (no sanitizers) and runs them all. Arguments go to every
# benchmark program (for example --benchmark_min_time=2).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/build-env.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build build-bench
export QT_QPA_PLATFORM=offscreen
for b in build-bench/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
# The windows of the long operations once more with an accessibility bridge listening.
echo "== bench_ProgressWindows with an accessibility bus"
bench/with-a11y-bus.sh build-bench/bench/bench_ProgressWindows "$@" || echo "(the run with an accessibility bus did not complete)"
