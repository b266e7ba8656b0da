#!/usr/bin/env bash
# The reliability checks, each installing what it needs when missing:
#   1. tools/sanitize.sh   C++ tests and the Python suite against an ASan+UBSan build (GCC)
#   2. tools/leakcheck.sh  the error paths under valgrind memcheck; fails if quorix loses memory
#   3. tools/fuzz.sh       the libFuzzer target of the solver core, for FUZZ_SECONDS (default 60)
# Any report or failure stops the run with an error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/sanitize.sh
bash tools/leakcheck.sh
bash tools/fuzz.sh "${FUZZ_SECONDS:-60}"
