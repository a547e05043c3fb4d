#!/usr/bin/env bash
# The main job: builds what is missing, then runs the command-line host.
# With no arguments it shows what the host has (info, then the plug-ins) and routes a
# generated sample file; arguments go to ostravin as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build >/dev/null
if [ $# -eq 0 ]; then
  build/bin/ostravin info
  echo
  build/bin/ostravin plugins
  # A tenth of a second of 16-bit stereo silence at 44.1 kHz.
  sample=build/sample/silence.wav
  mkdir -p "$(dirname "$sample")"
  {
    printf 'RIFF\x0c\x45\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00'
    printf '\x44\xac\x00\x00\x10\xb1\x02\x00\x04\x00\x10\x00data\xe8\x44\x00\x00'
    head -c 17640 /dev/zero
  } > "$sample"
  echo
  build/bin/ostravin route "$sample"
  build/bin/ostravin waveform "$sample" --width 400 --out build/sample/waveform.png
  echo
  exec build/bin/ostravin import "$sample"
fi
exec build/bin/ostravin "$@"
