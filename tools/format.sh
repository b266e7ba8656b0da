#!/usr/bin/env bash
# Formats the sources in place: the Python files with ruff (pyproject.toml, [tool.ruff]) and the C++ files with
# clang-format (.clang-format), the versions pinned in tools/requirements-dev.txt. What bash tools/lint.sh
# checks; lint findings that are not format (ruff check) are left to be mended by hand.
#   bash tools/format.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh >/dev/null
.venv/bin/ruff format --quiet .
bash tools/cpp-sources.sh | xargs -0 -r .venv/bin/clang-format -i
