#!/usr/bin/env bash
# The printer timeout figure: how long after a printer stops taking bytes "Device timeout"
# comes, with the real 30 s timeout (a socket printer and a terminal device, at once).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$top/build" --target kestrun_printer_stall_bench >/dev/null
exec "$top/build/kestrun_printer_stall_bench"
