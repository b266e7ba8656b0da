#!/usr/bin/env bash
# Leak check: every error path of the installed modules, and the C++ tests of the batch drivers' failure
# paths, under valgrind memcheck (see tools/leakcheck.py).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/ensure-packages.sh valgrind
bash tools/setup.sh >/dev/null
bash tools/meson-build.sh build/cpp -- -Dtests=true
exec .venv/bin/python tools/leakcheck.py
