#!/usr/bin/env bash
# Runs the whole suite twice: a normal build with warnings as errors, and an
# AddressSanitizer + UndefinedBehaviorSanitizer build. Fails when either fails.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${OSTRAVIN_JOBS:-$(nproc)}
status=0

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
  if ! ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 300; then
    echo "== $name tests failed"
    status=1
  fi
}

run_suite normal build -DOSTRAVIN_SANITIZE=OFF
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_suite sanitizer build-asan -DOSTRAVIN_SANITIZE=ON -DOSTRAVIN_BENCH=OFF

if [ $status -eq 0 ]; then echo "== all suites passed"; else echo "== FAILED"; fi
exit $status
