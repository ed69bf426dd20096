#!/usr/bin/env bash
# Figures of the whole program, measured on build/kestrun from outside: the title's hand-over,
# peak memory after 1,000 and 100,000 trips through the menu, CPU time while it waits for a
# key, and the time of choice 5 on a pseudo-terminal printer (terminal bytes: display_bench). Needs `make build` first; takes about 40 s (the title screen is waited for).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[[ -x "$top/build/kestrun" ]] || { echo "build/kestrun missing: run make build" >&2; exit 1; }
cmake --build "$top/build" --target kestrun_program_bench >/dev/null
exec "$top/build/kestrun_program_bench" "$top/build/kestrun"
