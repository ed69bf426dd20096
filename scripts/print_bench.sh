#!/usr/bin/env bash
# The printing figures, measured on build/kestrun from outside: Enter on choice 5 to the menu
# drawn again with pdf: and with ipp: to a local ippeveprinter, the PDF's size per page, and
# the time, file size and peak memory over 1,000 envelopes in one run (the PDF is written whole
# after each one). Needs `make build` first; takes a few minutes (the title is waited for).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[[ -x "$top/build/kestrun" ]] || { echo "build/kestrun missing: run make build" >&2; exit 1; }
cmake --build "$top/build" --target kestrun_print_bench >/dev/null
exec "$top/build/kestrun_print_bench" "$top/build/kestrun" "${1:-1000}"
