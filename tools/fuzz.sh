#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz/ with clang (ASan+UBSan) and runs each for a bounded time:
#   bash tools/fuzz.sh [seconds] [target...]      (default 60 seconds for each of: solver rows roots text)
#     solver  the solver core, against the unshortened search (tests/fuzz/fuzz_solver.cpp)
#     rows    the batch functions over the row driver at several thread counts (tests/fuzz/fuzz_rows.cpp)
#     roots   the all-roots solver alone and over the row driver at several thread counts (fuzz_roots.cpp)
#     text    the command's text parser, first and second pass, at one and several threads (fuzz_text.cpp)
# FUZZ_JOBS=n runs n fuzzing processes per target (libFuzzer's -fork=n), for long runs on spare cores.
# Seeds come from tests/fuzz/corpus/TARGET; what a run adds goes to build/fuzz/corpus/TARGET, never into the
# repository. A crash, a failed check or an input slower than the timeout fails the run and leaves the input
# in build/fuzz/. The executions of every target are added up in the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(solver rows roots text)
jobs="${FUZZ_JOBS:-1}"
bash tools/ensure-packages.sh clang-14 libclang-rt-14-dev
bash tools/setup.sh >/dev/null

declare -A executables=([solver]=quorix_fuzz [rows]=quorix_fuzz_rows [roots]=quorix_fuzz_roots [text]=quorix_fuzz_text)
build=build/fuzz
options=(-Dfuzz=true -Dbuildtype=debugoptimized -Db_sanitize=address,undefined
         "-Dcpp_args=-fsanitize=fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer")
CXX=clang++-14 bash tools/meson-build.sh "$build" -- "${options[@]}"

fork=()
[ "$jobs" -le 1 ] || fork=(-fork="$jobs" -ignore_crashes=0)
# The targets side by side where the cores allow (each process fuzzes on one core, times its jobs): the run
# then takes one target's time, not the sum, with every target's fuzzing time unchanged.
at_once=$(($(nproc) / (2 * jobs)))
[ "$at_once" -ge 1 ] || at_once=1

# One target for $seconds: its log in $build/fuzz-TARGET.log, its count of executions in $build/fuzz-TARGET.count.
fuzz_one() {
  local target=$1 executable=${executables[$1]:-} log status=0 executed
  log="$build/fuzz-$target.log"
  mkdir -p "$build/corpus/$target"
  # PYTHONMALLOC=malloc: Python objects through the sanitizer's allocator, so the leak check between inputs
  # sees the pointers they hold. -timeout: an input that runs longer than that many seconds counts as a hang.
  PYTHONMALLOC=malloc "$build/tests/fuzz/$executable" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "${fork[@]}" -artifact_prefix="$build/$target-" "$build/corpus/$target" \
    "tests/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzz: $target FAILED (exit $status); the input is in $build/, the whole log in $log" >&2
    return "$status"
  fi
  # One worker prints its final statistics; in fork mode the parent's last status line counts them all.
  if [ "$jobs" -le 1 ]; then
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  else
    executed=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
  fi
  echo "${executed:-0}" >"$build/fuzz-$target.count"
  echo "fuzz: $target: ${executed:-0} executions in $seconds s ($jobs job(s)), corpus of $(ls "$build/corpus/$target" | wc -l) inputs"
}

for target in "${targets[@]}"; do
  [ -n "${executables[$target]:-}" ] || { echo "fuzz: no target $target (known: ${!executables[*]})" >&2; exit 2; }
done
running=()
failed=0
# Waits for the oldest target still running; a failure is remembered, and the rest still finish.
wait_oldest() {
  wait "${running[0]}" || failed=1
  running=("${running[@]:1}")
}
trap 'kill "${running[@]}" 2>/dev/null || true' EXIT
for target in "${targets[@]}"; do
  [ "${#running[@]}" -lt "$at_once" ] || wait_oldest
  fuzz_one "$target" &
  running+=($!)
done
while [ "${#running[@]}" -gt 0 ]; do wait_oldest; done
trap - EXIT
[ "$failed" -eq 0 ] || exit 1
total=0
for target in "${targets[@]}"; do total=$((total + $(cat "$build/fuzz-$target.count"))); done
echo "fuzz: ${targets[*]}: $total executions, no failure"
