#!/usr/bin/env bash
# The reliability checks, each installing what it needs when missing, each under a time limit in minutes:
#   1. tools/sanitize.sh   C++ tests and the Python suite against an ASan+UBSan build (GCC)
#   2. tools/leakcheck.sh  the error paths under valgrind memcheck; fails if quorix loses memory
#   3. tools/fuzz.sh       the libFuzzer target of the solver core, for FUZZ_SECONDS (default 60)
# Any report, failure or overrun stops the run with an error. A new check is one more line.
set -euo pipefail
cd "$(dirname "$0")/.."
step() { bash tools/step.sh "$@"; }
fuzz_seconds="${FUZZ_SECONDS:-60}"
step 15 bash tools/sanitize.sh
step 5 bash tools/leakcheck.sh
step $((fuzz_seconds / 60 + 6)) bash tools/fuzz.sh "$fuzz_seconds"
