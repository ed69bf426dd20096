#!/usr/bin/env bash
# The printer figure: builds and runs the envelope benchmark on a pseudo-terminal printer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$top/build" --target kestrun_printer_bench >/dev/null
exec "$top/build/kestrun_printer_bench" "${1:-1000}"
