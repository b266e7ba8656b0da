#!/usr/bin/env bash
# Leak check: every error path of the installed module under valgrind memcheck (see tools/leakcheck.py).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/ensure-packages.sh valgrind
bash tools/setup.sh >/dev/null
exec .venv/bin/python tools/leakcheck.py
