#!/usr/bin/env bash
# Installs what is needed, builds the suite and runs it:
#   0. everything in Release with warnings as errors (what only the optimiser
#      sees), and the fast tests there (neither slow nor display-bound),
#   1. everything under AddressSanitizer + UndefinedBehaviorSanitizer (xvfb tests under xvfb-run),
#   2. the threading tests again under ThreadSanitizer,
#   3. every libFuzzer target for FUZZ_SECONDS (default 30) when clang is present.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
scripts/install-deps.sh

# JOBS: parallel build and test jobs (default: every core).
JOBS=${JOBS:-$(nproc)}
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$ROOT/scripts/sanitizer/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
# The display tests draw in software; Mesa's GLX set-up leaks from a module it unloads.
export QT_XCB_GL_INTEGRATION=none

status=0
section() { echo; echo "==== $* ($(date -u +%H:%M:%S), ${SECONDS}s since start)"; }

section "Release build (-Werror)"
t0=$SECONDS
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON
cmake --build build-release -j "$JOBS"
section "fast tests (Release)"
(cd build-release && ctest -LE 'xvfb|slow' -j "$JOBS" --output-on-failure) || status=1
echo "Release build and fast tests: $((SECONDS - t0)) s"

section "ASan+UBSan build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_WERROR=ON \
  "-DORVANE_SANITIZE=address;undefined"
cmake --build build-asan -j "$JOBS"

section "tests (ASan+UBSan)"
(cd build-asan && ctest -LE xvfb -j "$JOBS" --output-on-failure) || status=1
if (cd build-asan && ctest -N -L xvfb | grep -q 'Total Tests: [1-9]'); then
  section "display tests under xvfb-run (ASan+UBSan)"
  # -noreset: the server must not reset when a test closes its last connection
  # while the next test (or the next case of the same one) connects.
  (cd build-asan && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest -L xvfb --output-on-failure) || status=1
  echo "pictures: $ROOT/build-asan/artifacts"
fi

section "TSan build of the threading tests"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_WERROR=ON \
  -DORVANE_SANITIZE=thread -DORVANE_BUILD_BENCH=OFF "-DORVANE_TEST_LABELS=runtime|playmanager|disk"
cmake --build build-tsan -j "$JOBS" --target orvane_tests
if (cd build-tsan && ctest -N | grep -q 'Total Tests: [1-9]'); then
  section "tests (TSan)"
  (cd build-tsan && ctest -j "$JOBS" --output-on-failure) || status=1
fi

if command -v clang++ >/dev/null; then
  section "fuzz targets (clang, libFuzzer)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_FUZZ=ON \
    "-DORVANE_SANITIZE=address;undefined"
  cmake --build build-fuzz -j "$JOBS" --target orvane_fuzzers
  # Every fuzzer runs for FUZZ_SECONDS; as many at once as there are cores.
  # Its working corpus starts from the seeds kept in the repository and it
  # gets its dictionary; the last coverage figure of each run is printed so
  # that a target that sees nothing stands out.
  run_fuzzer() {
    local fuzzer=$1 seeds=$2 dict=$3 name corpus log stats
    name=$(basename "$fuzzer")
    corpus="build-fuzz/corpus/$name"
    log="build-fuzz/$name.log"
    mkdir -p "$corpus"
    if [ -d "$seeds" ]; then cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true; fi
    local args=(-max_total_time="${FUZZ_SECONDS:-30}" -print_final_stats=0 -artifact_prefix="build-fuzz/$name-")
    if [ -f "$dict" ]; then args+=(-dict="$dict"); fi
    if "$fuzzer" "${args[@]}" "$corpus" > "$log" 2>&1; then
      stats=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" | tail -1)
      echo "-- $name: ${FUZZ_SECONDS:-30} s, no finding; ${stats:-no coverage reported}"
    else
      echo "-- $name: FAILED"; tail -50 "$log"; return 1
    fi
  }
  export -f run_fuzzer
  sed '/^$/d' build-fuzz/fuzzers.txt | xargs -r -P "$JOBS" -L1 bash -c 'run_fuzzer "$1" "$2" "$3"' _ || status=1
fi

section "done: status $status"
exit $status
