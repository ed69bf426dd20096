#!/usr/bin/env bash
# Figures of the graphics pieces: the title wait (wall and CPU time), the terminal cells and
# the PNG pictures. The title wait takes 15 seconds a run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$top/build" --target kestrun_graphics_bench >/dev/null
exec "$top/build/kestrun_graphics_bench" "${1:-3}"
