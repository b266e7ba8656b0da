#!/usr/bin/env bash
# Installs what quorix needs on Debian 12 (system packages, then a venv in .venv) and builds the module into
# that venv. Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/ensure-packages.sh g++ pkg-config binutils patchelf libboost-python1.74-dev libgtest-dev libgmock-dev

[ -x .venv/bin/python ] || python3 -m venv .venv
.venv/bin/python -m pip install -q --disable-pip-version-check -r tools/requirements-dev.txt 2>&1 | grep -v '^WARNING: Location' || true
# The build tools come from the venv, so the module builds without reaching out again.
.venv/bin/python -m pip install -q --disable-pip-version-check --no-build-isolation . 2>&1 | grep -v '^WARNING: Location' || true
.venv/bin/python -c 'import quorix' || { echo "setup: quorix did not install" >&2; exit 1; }
