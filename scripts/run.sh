#!/usr/bin/env bash
# `make run`: starts build/kestrun inside run/, a working folder of its own that is seeded on
# first use with two small sample books. Printed envelopes go to run/envelopes.pdf, one page
# each, unless KESTRUN_LPT1 says otherwise.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$top/run"
for book in RETADD.DAT MAILADD.DAT; do
  [[ -e "$top/run/$book" ]] || cp "$top/samples/$book" "$top/run/$book"
done
export KESTRUN_LPT1="${KESTRUN_LPT1:-pdf:$top/run/envelopes.pdf}"
cd "$top/run"
exec "$top/build/kestrun"
