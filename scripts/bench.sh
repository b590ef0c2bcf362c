#!/usr/bin/env bash
# Optimised build of the benchmarks, then runs them all (or those given as arguments).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=ON
cmake --build build-bench
benches=("$@")
[ ${#benches[@]} -gt 0 ] || mapfile -t benches < <(find build-bench/bin -maxdepth 1 -name 'bench_*' -type f -executable | sort)
for b in "${benches[@]}"; do echo "== $b"; "$b"; done
