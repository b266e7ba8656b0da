#!/usr/bin/env bash
# Runs one step of a longer run (CI, the reliability checks) under a time limit:
#   bash tools/step.sh MINUTES COMMAND...
# Prints the step and its limit first. Past the limit the step's whole process group gets SIGTERM, then
# SIGKILL 30 s later, and the step fails with exit status 124. Nothing is printed after a step that ends by
# itself, so the last step's own summary closes the run; with STEP_TIMES set, its wall-clock and CPU seconds
# (user and system, of every process of the step) and its status are added to that file as one line.
set -euo pipefail
minutes=$1; shift
echo "step: $* (limit $minutes min)" >&2
# timeout puts the step in a process group of its own, out of reach of a terminal's Ctrl-C: this script
# passes such a signal on. (<&0: a command started with & would otherwise read from /dev/null.)
began=$(date +%s.%N)
timeout --kill-after=30 "${minutes}m" "$@" <&0 &
timer=$!
trap 'kill -TERM "$timer" 2>/dev/null || true' INT TERM HUP
status=0
wait "$timer" || status=$?
# A signal ends that wait at once; this one lasts until timeout has stopped the step.
while kill -0 "$timer" 2>/dev/null; do wait "$timer" && status=0 || status=$?; done
[ "$status" -ne 124 ] || echo "step: $* timed out after $minutes min" >&2
if [ -n "${STEP_TIMES:-}" ]; then
  # times' second line: the user and system time of the waited-for children, as 1m2.345s.
  clock=$(mktemp)
  times >"$clock"  # in this shell: a subshell's children are not these
  read -r user system < <(tail -n 1 "$clock")
  rm -f "$clock"
  seconds() { awk -v t="$1" 'BEGIN { split(t, p, "m"); sub("s", "", p[2]); printf "%.1f", p[1] * 60 + p[2] }'; }
  printf '%6.1f s wall  %7.1f s CPU  exit %d  %s\n' "$(awk -v a="$began" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')" \
    "$(awk -v u="$(seconds "$user")" -v s="$(seconds "$system")" 'BEGIN { print u + s }')" "$status" "$*" >>"$STEP_TIMES"
fi
exit "$status"
