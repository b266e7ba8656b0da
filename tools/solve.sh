#!/usr/bin/env bash
# The main job: builds quorix if needed, then solves the polynomial given as arguments (highest power first).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh >&2
exec .venv/bin/python examples/solve.py "$@"
