#!/usr/bin/env bash
# How many pytest-xdist workers the sanitizers' Python suites use (tools/sanitize.sh, tools/tsan.sh): a third of
# the cores, at most 4 (each instrumented interpreter holds up to a few GB, and the suites' own threaded tests
# want cores too); 0, the suite in one process, below 3 cores.
#   bash tools/workers.sh
set -euo pipefail
workers=$(($(nproc) / 3))
[ "$workers" -le 4 ] || workers=4
[ "$workers" -ge 2 ] || workers=0
echo "$workers"
