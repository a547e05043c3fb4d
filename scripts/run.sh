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
  build/bin/ostravin import "$sample"
  # Two seconds of a moving test picture with a tone, through the media importer.
  clip=build/sample/clip.mp4
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 \
    -f lavfi -i sine=frequency=440 -t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac "$clip"
  echo
  build/bin/ostravin import "$clip"
  echo
  build/bin/ostravin frame "$clip" --at 1 --out build/sample/frame.png
  echo
  exec build/bin/ostravin conform "$sample"
fi
exec build/bin/ostravin "$@"
