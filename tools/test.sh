#!/usr/bin/env bash
# Runs every test: the C++ tests of the solver core, then the Python tests of the installed module.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

bash tools/meson-build.sh build/cpp -- -Dtests=true
build/cpp/tests/cpp/quorix_cpp_tests --gtest_brief=1

# Last, so that its summary line closes the run; exit code 5 (no tests collected) fails the command.
.venv/bin/python -m pytest tests/python "$@"
