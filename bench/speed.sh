#!/usr/bin/env bash
# Before and after in one run: builds bench/speed.cpp twice, against the solver sources of a baseline
# revision (taken with git show) and against the working tree's, with the same compiler and flags; counts
# instructions per solve with callgrind and times both builds in interleaved rounds; writes
# bench/results/speed.md.
#   bash bench/speed.sh [REVISION]      (default 9321370, the solver before the search's shortcuts)
# Instruction counts do not depend on the machine's load; times do: compare the two columns of one run.
set -euo pipefail
cd "$(dirname "$0")/.."
baseline="${1:-9321370}"
degrees=(2 5 10 20 50)
rounds=11

bash tools/ensure-packages.sh g++ valgrind
load=$(cut -d' ' -f1 /proc/loadavg)

out=build/speed
mkdir -p "$out/baseline"
git show "$baseline:solver/quorix_oo_1.cpp" >"$out/baseline/quorix_oo_1.cpp"
git show "$baseline:solver/quorix_oo_1.hpp" >"$out/baseline/quorix_oo_1.hpp"
# The release build's optimisation and floating-point flags (meson.build), the same for both.
flags=(-std=c++17 -O3 -DNDEBUG -ffp-contract=off -fPIC)
c++ "${flags[@]}" -I"$out/baseline" bench/speed.cpp "$out/baseline/quorix_oo_1.cpp" -o "$out/quorix_speed_before"
c++ "${flags[@]}" -Isolver bench/speed.cpp solver/quorix_oo_1.cpp -o "$out/quorix_speed_after"

count() {  # build degree flags -> instructions per solve
  local file="$out/callgrind.$1.$2.$3"
  valgrind --tool=callgrind --callgrind-out-file="$file" --toggle-collect=counted_solves \
    "$out/quorix_speed_$1" count "$2" "$3" >"$file.stdout" 2>/dev/null
  local set_size total
  set_size=$(awk '{ print $2 }' "$file.stdout")
  total=$(awk '/^summary:/ { print $2 }' "$file")
  echo $((total / set_size))
}

: >"$out/counts"
for degree in "${degrees[@]}"; do
  for flags in 0 3; do
    echo "speed: counting degree $degree, flags $flags" >&2
    echo "$degree $flags $(count before "$degree" "$flags") $(count after "$degree" "$flags")" >>"$out/counts"
  done
done

# Rounds alternate which build goes first, so a drift in the machine's load falls on both.
: >"$out/times"
for round in $(seq 1 "$rounds"); do
  echo "speed: timing round $round of $rounds" >&2
  order=(before after)
  [ $((round % 2)) -eq 0 ] && order=(after before)
  for build in "${order[@]}"; do
    "$out/quorix_speed_$build" time "${degrees[@]}" | sed "s/^/$build /" >>"$out/times"
  done
done

python3 - "$out/counts" "$out/times" "$baseline" "$(git rev-parse --short "$baseline")" "$rounds" "$load" <<'PY' >bench/results/speed.md
import statistics, sys, platform, os, re

counts_file, times_file, baseline, baseline_short, rounds, load = sys.argv[1:]
counts = {}
for line in open(counts_file):
    degree, flags, before, after = map(int, line.split())
    counts[degree, flags] = before, after
times = {}
for line in open(times_file):
    build, degree, ns = line.split()
    times.setdefault((build, int(degree)), []).append(float(ns))

cpu = "unknown processor"
for line in open("/proc/cpuinfo"):
    if line.startswith("model name"):
        cpu = re.sub(r"\s+", " ", line.split(":", 1)[1]).strip()
        break

def when(ns):
    return f"{ns / 1e6:.2f} ms" if ns >= 1e6 else f"{ns / 1e3:.1f} µs"

def change(before, after):
    return f"{100 * (after - before) / before:+.1f} %"

print("# Speed of the solver: before and after, one run")
print()
print(f"Before: the solver sources of revision {baseline_short}; after: the working tree. Both built by "
      f"bench/speed.sh with the same compiler and flags around the same driver (bench/speed.cpp), on {cpu}, "
      f"{os.cpu_count()} cores (load average {load} at the start), one thread used. Each degree solves the same 8 polynomials with random normal "
      "coefficients.")
print()
print("Instructions per solve: callgrind, inside the solves only, after a warm-up pass. Time per solve, both "
      f"flags off: {rounds} interleaved rounds, each at least 0.2 s of solves per degree; the median round and the "
      "fastest round of each build (on a busy machine the fastest are the least disturbed).")
print()
print("| degree | instructions before | after | change | median time before | after | change "
      "| fastest before | after | change |")
print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
for degree in sorted({d for d, _ in counts}):
    before, after = counts[degree, 0]
    row = [str(degree), f"{before:,}", f"{after:,}", change(before, after)]
    for statistic in (statistics.median, min):
        t_before = statistic(times["before", degree])
        t_after = statistic(times["after", degree])
        row += [when(t_before), when(t_after), change(t_before, t_after)]
    print("| " + " | ".join(row) + " |")
print()
print("With refine and reverse (instructions per solve):")
print()
print("| degree | before | after | change |")
print("|---:|---:|---:|---:|")
for degree in sorted({d for d, _ in counts}):
    before, after = counts[degree, 3]
    print(f"| {degree} | {before:,} | {after:,} | {change(before, after)} |")
PY
cat bench/results/speed.md
