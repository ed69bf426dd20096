#!/usr/bin/env bash
# The display figures: the program beside an ncurses peer drawing the same screens and a
# minimal writer, for each TERM (bytes per screen, exec to the title, shared libraries, key to
# echo and CPU per 1,000 keys). Needs `make build` first; takes about a minute (the title is
# waited for on the real clock once per program).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[[ -x "$top/build/kestrun" ]] || { echo "build/kestrun missing: run make build" >&2; exit 1; }
cmake --build "$top/build" --target kestrun_display_bench kestrun_ncurses_peer >/dev/null
exec "$top/build/kestrun_display_bench" "$top/build/kestrun" "$top/build/kestrun_ncurses_peer" "$top/samples"
