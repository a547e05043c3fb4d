#!/usr/bin/env bash
# The main job: builds what is missing, then runs the command-line host.
# With no arguments it shows what the host has (info, then the plug-ins); arguments go to
# ostravin as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build >/dev/null
if [ $# -eq 0 ]; then
  build/bin/ostravin info
  echo
  exec build/bin/ostravin plugins
fi
exec build/bin/ostravin "$@"
