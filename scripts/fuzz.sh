#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz and runs each for SECONDS (default 300), OSTRAVIN_JOBS at a time, from a
# seed corpus the targets write. Fails when a target finds a crash, a leak or undefined
# behaviour; the input is left in build-fuzz/fuzz-artifacts/NAME/. Keep such an input in
# Tests/Fuzz/Regressions/NAME/ once its fault is fixed, so the suite replays it.
#   scripts/fuzz.sh [SECONDS [NAME...]]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
jobs=${OSTRAVIN_JOBS:-$(nproc)}
dir=build-fuzz

# The host and its plug-ins are instrumented for coverage; only the fuzz programs link
# libFuzzer. Shared objects leave the sanitizer runtimes to the program that loads them:
# "-z undefs" comes last on their link lines (after the plug-ins' "--no-undefined").
flags="-fsanitize=fuzzer-no-link -gline-tables-only"
if ! CC=clang CXX=clang++ OSTRAVIN_TARGETS=ostravin_fuzz scripts/setup.sh "$dir" -DOSTRAVIN_SANITIZE=ON -DOSTRAVIN_FUZZ=ON \
    -DOSTRAVIN_WERROR=OFF -DOSTRAVIN_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_C_STANDARD_LIBRARIES="-Wl,-z,undefs" -DCMAKE_CXX_STANDARD_LIBRARIES="-Wl,-z,undefs"; then
  echo "== fuzz build failed"
  exit 1
fi

if [ $# -gt 0 ]; then names=("$@"); else mapfile -t names < "$dir/fuzz-targets.txt"; fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=suppressions=$PWD/Tests/Fuzz/lsan.supp
export OSTRAVIN_TEST_TMP=$PWD/$dir/test-tmp

run_one() {
  local name=$1 corpus=$dir/fuzz-corpus/$1 artifacts=$dir/fuzz-artifacts/$1/
  mkdir -p "$corpus" "$artifacts"
  "$dir/bin/fuzz_replay_$name" --write-seeds "$corpus" || return 1
  # The corpus grows across runs; regression inputs join it as seeds.
  "$dir/bin/fuzz_$name" "$corpus" Tests/Fuzz/Regressions/"$name" \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$artifacts" > "$dir/fuzz-$name.log" 2>&1
}

# "SOURCE:LINE" of a known fault of the target, when its run stopped there.
known_stop() {
  local name=$1 target input location
  while read -r target input location; do
    [ "$target" = "$name" ] || continue
    if grep -q "^SUMMARY: .*/$location:" "$dir/fuzz-$name.log"; then
      echo "$location"
      return
    fi
  done < <(grep -v '^#' Tests/Fuzz/KnownFaults.txt)
}

status=0
pids=()
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  (
    if run_one "$name"; then
      echo "== fuzz $name: clean"
    elif known=$(known_stop "$name") && [ -n "$known" ]; then
      echo "== fuzz $name: stopped at the known fault at $known (Tests/Fuzz/KnownFaults.txt)"
    else
      echo "== fuzz $name: FAILED (log $dir/fuzz-$name.log, input in $dir/fuzz-artifacts/$name/)"
      tail -n 40 "$dir/fuzz-$name.log"
      exit 1
    fi
  ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
