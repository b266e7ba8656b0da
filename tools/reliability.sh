#!/usr/bin/env bash
# The reliability checks, each installing what it needs when missing, each under a time limit in minutes
# (several times its time on a 2-core machine):
#   1. tools/sanitize.sh     C++ tests and the whole Python suite against an ASan+UBSan build (GCC), both
#                            extension modules instrumented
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
step 20 bash tools/sanitize.sh  # 8.5 min on 15 cores, most of it the Python suite on one
step 17 bash tools/tsan.sh
step 10 bash tools/leakcheck.sh
step $((2 * fuzz_seconds / 60 + 6)) bash tools/fuzz.sh "$fuzz_seconds"
step 5 bash -c 'bash tools/setup.sh >/dev/null && exec .venv/bin/python tools/soak_array.py "$0"' "$soak_rows"
