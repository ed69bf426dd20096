#!/usr/bin/env bash
# Figures of the terminal platform: bytes sent to the terminal for a full screen and for the
# echo of one character, and the CPU time the program uses while it waits 10 s for a key.
# Needs `make build` first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
[[ -x build/kestrun ]] || { echo "build/kestrun missing: run make build" >&2; exit 1; }

cmake --build build --target kestrun_terminal_bench >/dev/null
build/kestrun_terminal_bench

work=$(mktemp -d)
socket="kestrun-figures-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$work" \
  "exec $top/build/kestrun"
sleep 1
pid=$(tmux -L "$socket" display-message -p '#{pane_pid}')
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
before=$(cpu "$pid")
sleep 10
after=$(cpu "$pid")
echo "CPU time while waiting 10 s for a key: $(( (after - before) * 1000 / ticks )) ms" \
     "(precision $(( 1000 / ticks )) ms)"
