#!/usr/bin/env bash
# The reliability checks, each installing what it needs when missing, each under a time limit in minutes
# (several times its time on a 2-core machine):
#   1. tools/sanitize.sh     C++ tests and the Python suite against an ASan+UBSan build (GCC), both
#                            extension modules instrumented; beside the others where there are 8 cores or more
#   2. tools/tsan.sh         C++ tests and quorix_array's threaded Python tests against a ThreadSanitizer build
#   3. tools/leakcheck.sh    the error paths of both modules and the batch drivers' failure paths under
#                            valgrind memcheck; fails if quorix or quorix_array loses memory
#   4. tools/fuzz.sh         the libFuzzer targets, FUZZ_SECONDS each (default 30)
#   5. tools/soak_array.py   SOAK_ROWS rows (default 100,000) through each quorix_array function, every thread
#                            count in turn; fails if resident memory grows
# Any report, failure or overrun stops the run with an error. A new check is one more line.
set -euo pipefail
cd "$(dirname "$0")/.."
step() { bash tools/step.sh "$@"; }
fuzz_seconds="${FUZZ_SECONDS:-30}"
soak_rows="${SOAK_ROWS:-100000}"
# The checks after the address sanitizer's, in turn (each `|| return`: set -e does not reach into a function
# called as a condition).
the_others() {
  step 17 bash tools/tsan.sh || return
  step 10 bash tools/leakcheck.sh || return
  step $((2 * fuzz_seconds / 60 + 6)) bash tools/fuzz.sh "$fuzz_seconds" || return
  step 5 bash -c 'bash tools/setup.sh >/dev/null && exec .venv/bin/python tools/soak_array.py "$0"' "$soak_rows"
}
# With cores to spare the address sanitizer's run, the longest, goes beside the others (builds of their own,
# no shared files); its output is held and shown whole at its end. On a small machine they take turns, so that
# no step's limit has to allow for another's load.
if [ "$(nproc)" -lt 8 ]; then
  step 20 bash tools/sanitize.sh  # 8.5 min on 15 cores before its Python suite ran on several workers
  the_others
  exit
fi
asan_log=$(mktemp)
bash tools/step.sh 20 bash tools/sanitize.sh >"$asan_log" 2>&1 &  # not through step(): $! must be step.sh
asan=$!
trap 'kill -TERM "$asan" 2>/dev/null || true; rm -f "$asan_log"' EXIT
status=0
the_others || status=$?
[ "$status" -eq 0 ] || exit "$status"  # the trap stops the address sanitizer's run
asan_status=0
wait "$asan" || asan_status=$?
cat "$asan_log"
exit "$asan_status"
