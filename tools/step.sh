#!/usr/bin/env bash
# Runs one step of a longer run (CI, the reliability checks) under a time limit:
#   bash tools/step.sh MINUTES COMMAND...
# Prints the step and its limit first. Past the limit the step's whole process group gets SIGTERM, then
# SIGKILL 30 s later, and the step fails with exit status 124. Nothing is printed after a step that ends by
# itself, so the last step's own summary closes the run.
set -euo pipefail
minutes=$1; shift
echo "step: $* (limit $minutes min)" >&2
# timeout puts the step in a process group of its own, out of reach of a terminal's Ctrl-C: this script
# passes such a signal on. (<&0: a command started with & would otherwise read from /dev/null.)
timeout --kill-after=30 "${minutes}m" "$@" <&0 &
timer=$!
trap 'kill -TERM "$timer" 2>/dev/null || true' INT TERM HUP
status=0
wait "$timer" || status=$?
# A signal ends that wait at once; this one lasts until timeout has stopped the step.
while kill -0 "$timer" 2>/dev/null; do wait "$timer" && status=0 || status=$?; done
[ "$status" -ne 124 ] || echo "step: $* timed out after $minutes min" >&2
exit "$status"
