#!/usr/bin/env bash
# The main job: builds quorix if needed, then runs quorix-roots on the arguments: the roots of a polynomial
# given highest power first, or of a file of them (--input F --output G; quorix-roots --help lists the options).
# File names are taken relative to the caller's folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh" >&2
exec "$root/.venv/bin/quorix-roots" "$@"
