#!/usr/bin/env bash
# Checks the sources and changes nothing: ruff's lint and ruff's format of the Python files (pyproject.toml,
# [tool.ruff]) and clang-format of the C++ files (.clang-format), with the versions pinned in
# tools/requirements-dev.txt. Prints every finding, then exits 1 if there was any; bash tools/format.sh applies
# the format. Takes seconds.
#   bash tools/lint.sh
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh >/dev/null || exit 1

failed=()
.venv/bin/ruff check --quiet --output-format concise . || failed+=("ruff check")
.venv/bin/ruff format --quiet --check . || failed+=("ruff format (bash tools/format.sh applies it)")
bash tools/cpp-sources.sh | xargs -0 -r .venv/bin/clang-format --dry-run --Werror ||
  failed+=("clang-format (bash tools/format.sh applies it)")

if [ ${#failed[@]} -gt 0 ]; then
  printf 'lint: FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "lint: Python and C++ sources clean (ruff check, ruff format, clang-format)"
