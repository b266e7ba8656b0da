#!/usr/bin/env bash
# The reliability checks, each installing what it needs when missing, each under a time limit in minutes
# (several times its time on a 2-core machine):
#   1. tools/sanitize.sh     C++ tests and the Python suite against an ASan+UBSan build (GCC), both
#                            extension modules instrumented
#   2. tools/tsan.sh         C++ tests and quorix_array's threaded Python tests against a ThreadSanitizer build
#   3. tools/leakcheck.sh    the error paths of both modules and the batch drivers' failure paths under
#                            valgrind memcheck; fails if quorix or quorix_array loses memory
#   4. tools/fuzz.sh         the libFuzzer targets, FUZZ_SECONDS each (default 30)
#   5. tools/soak_array.py   SOAK_ROWS rows (default 100,000) through each quorix_array function, every thread
#                            count in turn; fails if resident memory grows
# Any report, failure or overrun fails the run (on 8 cores or more once every lane below has ended). A new check is
# one more line in a lane.
set -euo pipefail
cd "$(dirname "$0")/.."
step() { bash tools/step.sh "$@"; }
fuzz_seconds="${FUZZ_SECONDS:-30}"
soak_rows="${SOAK_ROWS:-100000}"
# Three lanes of checks with builds and files of their own; each lane's steps in turn (each `|| return`: set -e
# does not reach into a function called as a condition). The valgrind and clang installs share a lane, so two
# apt runs never meet.
address_lane() {
  step 20 bash tools/sanitize.sh  # 8.5 min on 15 cores before its Python suite ran on several workers
}
thread_lane() {
  step 17 bash tools/tsan.sh || return
  step 5 bash -c 'bash tools/setup.sh >/dev/null && exec .venv/bin/python tools/soak_array.py "$0"' "$soak_rows"
}
memory_lane() {
  step 10 bash tools/leakcheck.sh || return
  step $((2 * fuzz_seconds / 60 + 6)) bash tools/fuzz.sh "$fuzz_seconds"
}
lanes=(address_lane thread_lane memory_lane)
# On a small machine the lanes take turns, so that no step's limit has to allow for another's load. With 8
# cores or more they run side by side, each lane's output held and shown whole, in order, once all have ended.
if [ "$(nproc)" -lt 8 ]; then
  for lane in "${lanes[@]}"; do "$lane" || exit; done
  exit
fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for lane in "${lanes[@]}"; do
  "$lane" >"$logs/$lane" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!lanes[@]}"; do
  lane_status=0
  wait "${pids[$i]}" || lane_status=$?
  cat "$logs/${lanes[$i]}"
  [ "$lane_status" -eq 0 ] || status=$lane_status
done
exit "$status"
