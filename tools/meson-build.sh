#!/usr/bin/env bash
# Configures a meson build directory of the project (again, when it exists) and builds it:
#   bash tools/meson-build.sh DIR [TARGET] -- [meson options...]
# CXX picks the compiler the first time DIR is set up. Needs the venv of tools/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
targets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets+=("$1"); shift; done
[ $# -gt 0 ] && shift
if [ -d "$dir" ]; then
  .venv/bin/meson setup --reconfigure "$dir" "$@" >/dev/null
else
  .venv/bin/meson setup "$dir" "$@" >/dev/null
fi
.venv/bin/meson compile -C "$dir" "${targets[@]}" >/dev/null
