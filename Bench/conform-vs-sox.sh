#!/usr/bin/env bash
# Conforms a 10-minute stereo 44.1 kHz WAV to 48 kHz with `ostravin conform` and converts
# the same file with sox in the same run; prints both times and their ratio. Then the
# same-rate conform beside dd writing as many bytes. Usage: Bench/conform-vs-sox.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool="$build/bin/ostravin"
[ -x "$tool" ] || { echo "build first: scripts/setup.sh $build" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is missing (scripts/setup.sh installs it)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/ostravin-conform-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export OSTRAVIN_REGISTRY="$work/registry.sqlite3"

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }

sox -n -r 44100 -c 2 -b 16 "$work/take.wav" synth 600 sine 440 sine 660 gain -3
sox -n -r 48000 -c 2 -b 16 "$work/take48.wav" synth 600 sine 440 sine 660 gain -3
"$tool" plugins >/dev/null

t0=$(now); "$tool" conform "$work/take.wav" --cache "$work/cache" >/dev/null 2>&1; t1=$(now)
sox "$work/take.wav" -e floating-point -b 32 "$work/out.wav" rate -h 48000; t2=$(now)
ours=$(elapsed "$t0" "$t1"); theirs=$(elapsed "$t1" "$t2")
printf 'conform 44100 -> 48000: ostravin %.3f s, sox %.3f s, sox/ostravin %.2f\n' \
  "$ours" "$theirs" "$(echo "$theirs / $ours" | bc -l)"

t0=$(now); "$tool" conform "$work/take48.wav" --cache "$work/cache48" >/dev/null 2>&1; t1=$(now)
bytes=$(stat -c %s "$work/cache48/take48 48000.cfa")
dd if=/dev/zero of="$work/dd.bin" bs=1M count=$(( (bytes + 1048575) / 1048576 )) \
  status=none; t2=$(now)
same=$(elapsed "$t0" "$t1"); dd=$(elapsed "$t1" "$t2")
printf 'conform 48000 -> 48000: ostravin %.3f s, dd of %d bytes %.3f s, dd/ostravin %.2f\n' \
  "$same" "$bytes" "$dd" "$(echo "$dd / $same" | bc -l)"
