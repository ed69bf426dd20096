#!/usr/bin/env bash
# Figures of the book files: load time and peak memory for a 10 MB field and for a 1 GB file,
# and the time of one append with its fsync. Builds against build/ and works in a scratch
# directory beside it (on the disk, not in memory), removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
make --no-print-directory build >/dev/null
scratch=$(mktemp -d -p build books-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
g++ -std=c++20 -O2 -Isrc bench/books_bench.cpp build/libkestrun_core.a build/libkestrun_linux.a \
  -o "$scratch/books_bench"
cd "$scratch" && ./books_bench
