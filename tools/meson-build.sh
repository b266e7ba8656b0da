#!/usr/bin/env bash
# Builds a meson build directory of the project, setting it up first when it is missing or was set up with
# other options or another compiler:
#   bash tools/meson-build.sh DIR [TARGET] -- [meson options...]
# CXX picks the compiler. On an up-to-date directory this is a no-op of milliseconds; a changed meson.build
# makes the build reconfigure itself. Needs the venv of tools/setup.sh. Quiet unless something fails.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
targets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets+=("$1"); shift; done
[ $# -gt 0 ] && shift
export PATH="$PWD/.venv/bin:$PATH"  # meson runs the venv's ninja

# Runs a command with its output held back; shows the output only when the command fails.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || cat "$log" >&2
  rm -f "$log"
  return "$status"
}

# The compiler and options the directory was set up with, recorded only once its set-up succeeded. A
# reconfigure keeps options that are no longer given and cannot change the compiler, so a directory set up
# otherwise is set up again from scratch.
# The project's builds always include the quorix module (Boost.Python comes with tools/setup.sh): missing, it
# is an error, not a skip. A later -Dquorix_module=... of the caller overrides this.
set -- -Dquorix_module=enabled "$@"
wanted="CXX=${CXX:-} $(printf '%q ' "$@")"
record="$dir/setup-options"
recorded=""
if [ -f "$record" ]; then recorded=$(<"$record"); fi
if [ "$recorded" != "$wanted" ]; then
  echo "meson-build: setting up $dir" >&2
  rm -rf "$dir"
  quietly .venv/bin/meson setup "$dir" "$@"
  printf '%s\n' "$wanted" > "$record"
fi
# ninja directly: meson compile would add the start of a Python process to every no-op.
quietly ninja -C "$dir" "${targets[@]}"
