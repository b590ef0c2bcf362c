#!/usr/bin/env bash
# Installs what is needed, builds the suite and runs it:
#   0. the program, its libraries, tools and benchmarks optimised and
#      hardened (RelWithDebInfo: stack protector, _FORTIFY_SOURCE, full RELRO,
#      PIE) with warnings as errors (what only the optimiser sees), and there
#      the fast tests of the runtime, the video converters and the play
#      manager, whose code the optimiser changes most, the play windows'
#      tests with their display tests (the whole program under Xvfb: a write
#      past a stack frame shows there as the stack protector's abort, and not
#      in the sanitized trees) and the check of the hardening itself (every
#      test is built and run in the sanitized tree),
#   1. everything but the benchmarks under AddressSanitizer + UndefinedBehaviorSanitizer,
#      all tests in one run, the longest first (xvfb tests each on an X server
#      of its own),
#   2. the threading tests again under ThreadSanitizer,
#   3. every libFuzzer target for FUZZ_SECONDS (default 30) when clang is present;
#      one that reaches fewer than FUZZ_MIN_COVERAGE (default 100) edges fails.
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

# Compiles are cached: ccache (installed above) is the compiler launcher of
# every tree. Paths below the clone are hashed relative to it, so a fresh
# clone anywhere hits the entries of earlier runs. The four trees take about
# 3 GB of the cache; it is held to 8 GB, so that older entries give way before
# the build machine's disk does. A setting of the caller's own wins.
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-include_file_ctime,include_file_mtime,time_macros}
  if ccache -p | grep -q '^(default) max_size'; then export CCACHE_MAXSIZE=8G; fi
fi
# "<hits> <misses>" of the compiler cache so far.
cache_counts() {
  command -v ccache >/dev/null || { echo "0 0"; return; }
  ccache --print-stats 2>/dev/null |
    awk '$1=="direct_cache_hit"||$1=="preprocessed_cache_hit"{h+=$2} $1=="cache_miss"{m+=$2} END{print h+0, m+0}'
}
# Builds a tree (the arguments after the folder go to cmake --build) and
# reports its time and what the cache gave.
build_tree() {
  local dir=$1 t=$SECONDS before after
  shift
  before=$(cache_counts)
  cmake --build "$dir" -j "$JOBS" "$@"
  after=$(cache_counts)
  read -r h0 m0 <<<"$before"
  read -r h1 m1 <<<"$after"
  echo "$dir: built in $((SECONDS - t)) s; compiler cache: $((h1 - h0)) hits, $((m1 - m0)) compiled"
}

status=0
# Runs ctest in a tree (the arguments after the folder and the name of the
# stage go to ctest); its output is also kept as <tree>/ctest-<stage>.out for
# the summary at the end.
run_ctest() {
  local dir=$1 stage=$2
  shift 2
  (cd "$dir" && "$@" --output-on-failure) 2>&1 | tee "$dir/ctest-$stage.out"
}
# The lines that say why each failed test failed: GoogleTest's failures
# with the lines that follow them, and sanitizer and timeout reports; at
# most 40 lines a stage, so that they stand at the end of a long log.
failure_summary() {
  local out
  for out in build-*/ctest-*.out; do
    [ -f "$out" ] || continue
    grep -q -E '\*\*\*(Failed|Timeout|Exception)|Not Run' "$out" || continue
    echo "-- $out"
    grep -E -A4 ': Failure$|^(SUMMARY|ERROR): |\*\*\*(Failed|Timeout|Exception)|Not Run' "$out" |
      grep -v -E '^ALSA lib |^\[h264 @ ' | head -40
  done
}
section() { echo; echo "==== $* ($(date -u +%H:%M:%S), ${SECONDS}s since start)"; }
rm -f build-*/ctest-*.out

section "Release build (RelWithDebInfo, hardened, -Werror)"
t0=$SECONDS
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_WERROR=ON \
  "-DORVANE_TEST_LABELS=runtime|video|playmanager|playwin" "-DORVANE_SKIP_TEST_LABELS=slow"
build_tree build-release
section "fast and play-window display tests (Release)"
# The display tests each start their own X server, as in the sanitized
# tree; the longest start first.
run_ctest build-release release ctest -LE slow -j "$JOBS" || status=1
echo "pictures: $ROOT/build-release/artifacts"
echo "Release build and tests: $((SECONDS - t0)) s"

section "ASan+UBSan build"
# The benchmarks are built (and warned about) in the Release tree; nothing
# runs them here.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_WERROR=ON \
  "-DORVANE_SANITIZE=address;undefined" -DORVANE_BUILD_BENCH=OFF
build_tree build-asan

section "tests (ASan+UBSan)"
# The display tests each start their own X server (scripts/own-display.sh),
# so they run side by side with the others; the longest start first, so
# that no long one is left running alone at the end.
run_ctest build-asan asan ctest -j "$JOBS" || status=1
echo "pictures: $ROOT/build-asan/artifacts"

section "TSan build of the threading tests"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_WERROR=ON \
  -DORVANE_SANITIZE=thread -DORVANE_BUILD_BENCH=OFF "-DORVANE_TEST_LABELS=runtime|playmanager|disk"
build_tree build-tsan --target orvane_tests
if (cd build-tsan && ctest -N | grep -q 'Total Tests: [1-9]'); then
  section "tests (TSan)"
  run_ctest build-tsan tsan ctest -j "$JOBS" || status=1
fi

if command -v clang++ >/dev/null; then
  section "fuzz targets (clang, libFuzzer)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_FUZZ=ON \
    "-DORVANE_SANITIZE=address;undefined"
  build_tree build-fuzz --target orvane_fuzzers
  # Every fuzzer runs for FUZZ_SECONDS; as many at once as there are cores.
  # Its working corpus starts from the seeds kept in the repository and it
  # gets its dictionary; the last coverage figure of each run is printed, and
  # a target that reached fewer than FUZZ_MIN_COVERAGE (default 100) edges
  # fails: it sees too little of its code to find anything.
  run_fuzzer() {
    local fuzzer=$1 seeds=$2 dict=$3 name corpus log stats cov min=${FUZZ_MIN_COVERAGE:-100}
    name=$(basename "$fuzzer")
    corpus="build-fuzz/corpus/$name"
    log="build-fuzz/$name.log"
    mkdir -p "$corpus"
    if [ -d "$seeds" ]; then cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true; fi
    local args=(-max_total_time="${FUZZ_SECONDS:-30}" -print_final_stats=0 -artifact_prefix="build-fuzz/$name-")
    if [ -f "$dict" ]; then args+=(-dict="$dict"); fi
    if "$fuzzer" "${args[@]}" "$corpus" > "$log" 2>&1; then
      stats=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" | tail -1)
      cov=$(grep -Eo 'cov: [0-9]+' <<<"$stats" | grep -Eo '[0-9]+' || echo 0)
      if [ "${cov:-0}" -lt "$min" ]; then
        echo "-- $name: FAILED: coverage ${cov:-0} below $min (${stats:-no coverage reported})"
        [ -d "$seeds" ] || echo "   no seeds in $seeds"
        [ -f "$dict" ] || echo "   no dictionary $dict"
        return 1
      fi
      echo "-- $name: ${FUZZ_SECONDS:-30} s, no finding; $stats"
    else
      echo "-- $name: FAILED"; tail -50 "$log"; return 1
    fi
  }
  export -f run_fuzzer
  sed '/^$/d' build-fuzz/fuzzers.txt | xargs -r -P "$JOBS" -L1 bash -c 'run_fuzzer "$1" "$2" "$3"' _ || status=1
fi

if [ "$status" != 0 ]; then
  section "why the failed tests failed"
  failure_summary
fi
section "done: status $status"
exit $status
