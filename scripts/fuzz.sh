#!/usr/bin/env bash
# `make fuzz`: runs each libFuzzer target of build-fuzz/ for FUZZ_SECONDS seconds (60 by
# default), FUZZ_PARALLEL of them at a time (1 by default), starting from its seed corpus:
# that of fuzz_NAME is tests/fuzz/corpus/NAME. New inputs are kept in build-fuzz/corpus/<target> for the next
# run, findings go to build-fuzz/findings/<target>/; the seeds in the repository are left as
# they are. Prints each target's executions per second and exits non-zero on a finding.
#
#   scripts/fuzz.sh [TARGET...]     every target when none is named (those that
#                                   tests/fuzz/CMakeLists.txt lists, as build-fuzz/fuzz_targets)
#   scripts/fuzz.sh --available     true when clang++ with the libFuzzer runtime is here
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cxx=${FUZZ_CXX:-clang++}

if [[ "${1:-}" == "--available" ]]; then
  command -v "$cxx" >/dev/null 2>&1 || exit 1
  probe=$(mktemp -d)
  trap 'rm -rf "$probe"' EXIT
  printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' \
    >"$probe/probe.cpp"
  "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" \
    >/dev/null 2>&1
  exit $?
fi

seconds=${FUZZ_SECONDS:-60}
parallel=${FUZZ_PARALLEL:-1}
build="$top/build-fuzz"
if [[ $# -gt 0 ]]; then
  targets=("$@")
elif [[ -f "$build/fuzz_targets" ]]; then
  mapfile -t targets <"$build/fuzz_targets"
else
  echo "build-fuzz/ is not configured: run make fuzz" >&2
  exit 1
fi

run_one() {
  local target=$1
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  # An input that runs for 10 s is a hang, and a finding like any other.
  "$build/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target/" \
    "$build/corpus/$target" "$top/tests/fuzz/corpus/${target#fuzz_}" >"$build/$target.log" 2>&1
}

status=0
running=0
for target in "${targets[@]}"; do
  run_one "$target" &
  running=$((running + 1))
  if [[ $running -ge $parallel ]]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [[ $running -gt 0 ]]; do
  wait -n || status=1
  running=$((running - 1))
done

for target in "${targets[@]}"; do
  log="$build/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  findings=$(find "$build/findings/$target" -type f | wc -l)
  printf '%-20s %12s runs %8s execs/s  corpus %5s  findings %s\n' "$target" "${runs:-?}" \
    "${rate:-?}" "$(find "$build/corpus/$target" -type f | wc -l)" "$findings"
  [[ $findings -eq 0 ]] || status=1
done
[[ $status -eq 0 ]] || echo "a target found something: see build-fuzz/<target>.log and build-fuzz/findings/" >&2
exit $status
