#!/usr/bin/env bash
# Conforms a 10-minute stereo 44.1 kHz WAV to 48 kHz with `ostravin conform` and converts
# the same file with sox in the same run; prints both times and their ratio. Then the
# same-rate conform beside dd writing as many bytes, and the peak file's share of each
# conform (OstravinBench folds and writes the peaks of ten minutes of stereo on their own).
# Each command runs ROUNDS times (default 3), alternating, after the dirty pages of the
# one before were written out; the best time of each counts, as the machine is shared.
# Usage: [ROUNDS=N] Bench/conform-vs-sox.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${ROUNDS:-3}
tool="$build/bin/ostravin"
[ -x "$tool" ] || { echo "build first: scripts/setup.sh $build" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is missing (scripts/setup.sh installs it)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/ostravin-conform-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export OSTRAVIN_REGISTRY="$work/registry.sqlite3"

now() { date +%s.%N; }
# timed VAR COMMAND...: runs the command after a sync of the work folder's file system
# and keeps the smaller of VAR and the time it took.
timed() {
  local var=$1 t0 t1 took
  shift
  sync -f "$work"
  t0=$(now)
  "$@" >/dev/null 2>&1
  t1=$(now)
  took=$(echo "$t1 - $t0" | bc -l)
  if [ -z "${!var:-}" ] || [ "$(echo "$took < ${!var}" | bc -l)" -eq 1 ]; then
    printf -v "$var" '%s' "$took"
  fi
}
dd_same() {
  dd if=/dev/zero of="$work/dd.bin" bs=1M count=$(( (bytes + 1048575) / 1048576 )) status=none
}

sox -n -r 44100 -c 2 -b 16 "$work/take.wav" synth 600 sine 440 sine 660 gain -3
sox -n -r 48000 -c 2 -b 16 "$work/take48.wav" synth 600 sine 440 sine 660 gain -3
"$tool" plugins >/dev/null

ours='' theirs='' same='' dd=''
for _ in $(seq "$rounds"); do
  rm -rf "$work/cache" "$work/out.wav"
  timed ours "$tool" conform "$work/take.wav" --cache "$work/cache"
  timed theirs sox "$work/take.wav" -e floating-point -b 32 "$work/out.wav" rate -h 48000
done
printf 'conform 44100 -> 48000: ostravin %.3f s, sox %.3f s, sox/ostravin %.2f\n' \
  "$ours" "$theirs" "$(echo "$theirs / $ours" | bc -l)"

"$tool" conform "$work/take48.wav" --cache "$work/cache48" >/dev/null 2>&1
bytes=$(stat -c %s "$work/cache48/take48 48000.cfa")
for _ in $(seq "$rounds"); do
  rm -rf "$work/cache48" "$work/dd.bin"
  timed same "$tool" conform "$work/take48.wav" --cache "$work/cache48"
  timed dd dd_same
done
printf 'conform 48000 -> 48000: ostravin %.3f s, dd of %d bytes %.3f s, dd/ostravin %.2f\n' \
  "$same" "$bytes" "$dd" "$(echo "$dd / $same" | bc -l)"

bench="$build/bin/OstravinBench"
if [ -x "$bench" ]; then
  peak_ms=$("$bench" --benchmark_filter='^BM_PeakFileOfTenMinutes$' --benchmark_format=csv \
    2>/dev/null | awk -F, '$1 ~ /BM_PeakFileOfTenMinutes/ { print $3 }')
  peak=$(echo "$peak_ms / 1000" | bc -l)
  printf 'peak file of 10 minutes of stereo: %.4f s, %.1f%% of the 44100 conform, %.1f%% of the 48000 one\n' \
    "$peak" "$(echo "100 * $peak / $ours" | bc -l)" "$(echo "100 * $peak / $same" | bc -l)"
else
  echo "peak file: $bench is not built (OSTRAVIN_BENCH=OFF)"
fi
