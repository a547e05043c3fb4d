#!/usr/bin/env bash
# Runs the whole suite twice: a normal build with warnings as errors, and an
# AddressSanitizer + UndefinedBehaviorSanitizer build; then the suites with threads under
# ThreadSanitizer, and every fuzz target for a short while (scripts/fuzz.sh). Fails when
# any of them fails.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${OSTRAVIN_JOBS:-$(nproc)}
status=0

# run_suite NAME DIR [cmake arguments...]; the array ctest_args narrows the tests run.
ctest_args=()
run_suite() {
  local name=$1 dir=$2
  shift 2
  echo "== $name build ($dir)"
  if ! scripts/setup.sh "$dir" -DOSTRAVIN_WERROR=ON "$@"; then
    echo "== $name build failed"
    status=1
    return
  fi
  echo "== $name tests"
  if ! ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 300 "${ctest_args[@]}"; then
    echo "== $name tests failed"
    status=1
  fi
}

run_suite normal build -DOSTRAVIN_SANITIZE=OFF
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_suite sanitizer build-asan -DOSTRAVIN_SANITIZE=ON -DOSTRAVIN_BENCH=OFF

# The suites whose code runs threads; a race report fails its test.
tsan_suites="Test_Core Test_Importer Test_Metadata Test_Source"
for d in Tests/Platform/*/; do
  compgen -G "$d*.cpp" >/dev/null && tsan_suites+=" Test_Platform_$(basename "$d")"
done
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# Only those executables (and the command-line host some of them run) are built: the tests
# of the others stand as *_NOT_BUILT.
ctest_args=(-E '^(SDK|Fuzz)[.]|_NOT_BUILT$')
OSTRAVIN_TARGETS="$tsan_suites ostravin_plugins ostravin" run_suite thread build-tsan -DOSTRAVIN_SANITIZE=OFF -DOSTRAVIN_BENCH=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread
ctest_args=()

echo "== fuzz targets"
if ! scripts/fuzz.sh 20; then
  echo "== fuzz targets failed"
  status=1
fi

if [ $status -eq 0 ]; then echo "== all suites passed"; else echo "== FAILED"; fi
exit $status
