#!/usr/bin/env bash
# Figures of the book files: load time and peak memory for a 10 MB field and for a 1 GB file,
# and the time of one append with its fsync. Works in a scratch directory inside build/ (on
# the disk, not in memory), removed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$top/build" --target kestrun_books_bench >/dev/null
scratch=$(mktemp -d -p "$top/build" books-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" && "$top/build/kestrun_books_bench"
