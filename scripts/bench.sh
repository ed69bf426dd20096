#!/usr/bin/env bash
# `make bench`: every figure the project measures, one benchmark after the other.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
for bench in display books printer graphics program print; do
  echo "== $bench"
  "$top/scripts/${bench}_bench.sh"
done
