#!/usr/bin/env bash
# Runs every benchmark of bench/ once and writes bench/results/ and the README's tables from that one run: the
# C++ benchmark of the solver core (Google Benchmark) and the comparison with numpy.roots (compare.py), then
# poly_solve's batch table (batch.py), roots against numpy (roots.py), complex coefficients (complex.py), one
# polynomial of high degree (large_degree.py), the command against a pandas script (cli.py) and the
# ill-conditioned table (ill_conditioned.py). Single-core figures run on one core (N below, `taskset -c N` or
# the same pin from inside the script), the multi-core parts on every core. bench/results/run.md records the
# machine, the build's commit and each part's one-minute load at its start and end, and its time.
# Installs what is missing: the project's own set-up first (which brings matplotlib and mpmath), then Google
# Benchmark (apt), and the ill-conditioned table's peers.
#   bash bench/run.sh              full run (10 to 20 minutes on 15 cores), rewrites bench/results/
#   bash bench/run.sh --smoke      every part briefly (a minute or two; CI runs it), writes nothing
#   bash bench/run.sh --callgrind  the full run, and also profiles one degree-20 solve with callgrind
#   bash bench/run.sh --speed [REVISION]  only the solver before (REVISION, default 9321370) and after:
#                                  instructions and time per solve in one run (bench/speed.sh)
#   bash bench/run.sh --batch [ARGS]  only quorix_array's batch benchmark (bench/batch.py ARGS, many minutes)
#   bash bench/run.sh --roots [ARGS]  only quorix_array.roots against numpy (bench/roots.py ARGS, several
#                                  minutes)
#   bash bench/run.sh --complex [ARGS]  only the complex tables: roots against numpy.roots and stacked complex
#                                  eigvals, complex at, the command on a complex file (bench/complex.py ARGS)
#   bash bench/run.sh --large [ARGS]  only one polynomial of high degree: growth to degree 10,000, degree 8000
#                                  on every core, degree 10^5 (bench/large_degree.py ARGS, a few minutes)
#   bash bench/run.sh --cli [ARGS]  only quorix-roots on files against a pandas script, and with
#                                  --before SCRIPT against an earlier build (bench/cli.py ARGS, minutes)
#   bash bench/run.sh --ill [--smoke]  only the ill-conditioned table against numpy.roots, MPSolve, Arb and
#                                  PARI (bench/ill_conditioned.py; installs those peers for it alone)
# QUORIX_BENCH_CORE=N chooses the core of the single-core figures (default: the highest-numbered CPU allowed).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=full
case "${1:-}" in
  "") ;;
  --smoke) mode=smoke ;;
  --callgrind) mode=callgrind ;;
  --speed) exec bash bench/speed.sh "${@:2}" ;;
  --batch) mode=batch ;;
  --roots) mode=roots ;;
  --cli) mode=cli ;;
  --complex) mode=complex ;;
  --large) mode=large ;;
  --ill) mode=ill ;;
  *) echo "usage: bash bench/run.sh [--smoke | --callgrind | --speed [REVISION] | --batch | --roots | --complex |" \
       "--large | --cli | --ill]" >&2
     exit 2 ;;
esac

bash tools/setup.sh

# numpy's eigenvalues are timed here, so the OpenBLAS settings of this machine are dropped for these commands.
python_bench() { env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE .venv/bin/python "$@"; }
# The core of every single-core figure, chosen once (report.bench_core()) and handed to every script.
QUORIX_BENCH_CORE=$(cd bench && ../.venv/bin/python -c 'from report import bench_core; print(bench_core())')
export QUORIX_BENCH_CORE
# A command on that core alone (OpenBLAS settings dropped as above).
pinned() { taskset -c "$QUORIX_BENCH_CORE" env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE "$@"; }

# The peers of the ill-conditioned table, for it alone: python-flint goes into build/bench-tools, which only
# bench/ill_conditioned.py puts on its path, never into the venv the tests run in.
ill_peers() {
  bash tools/ensure-packages.sh mpsolve pari-gp &&
    .venv/bin/python -m pip install -q --disable-pip-version-check --target build/bench-tools \
      -r bench/requirements-peers.txt 2>&1 | { grep -v '^WARNING: Location' >&2 || true; }
}

case "$mode" in
  batch) python_bench bench/batch.py "${@:2}"; exit 0 ;;
  roots) python_bench bench/roots.py "${@:2}"; exit 0 ;;
  complex) python_bench bench/complex.py "${@:2}"; exit 0 ;;
  large) python_bench bench/large_degree.py "${@:2}"; exit 0 ;;
  cli) python_bench bench/cli.py "${@:2}"; exit 0 ;;
  ill) ill_peers; pinned .venv/bin/python bench/ill_conditioned.py "${@:2}"; exit 0 ;;
esac

system_packages=(libbenchmark-dev)
[ "$mode" = callgrind ] && system_packages+=(valgrind)
bash tools/ensure-packages.sh "${system_packages[@]}"

bash tools/meson-build.sh build/bench -- -Dbenchmarks=true
bench_binary=build/bench/bench/quorix_bench

# The build measured: the commit the venv's package was set up from, and whether tracked files differed.
commit=$(git rev-parse HEAD)
changed=$(git status --porcelain --untracked-files=no | wc -l)
# Each part: its name, the one-minute load and the clock at its start and at its end, a line each in $parts.
parts=build/bench/parts.tsv
: > "$parts"
part() {
  local name=$1 load_at_start started
  shift
  load_at_start=$(cut -d' ' -f1 /proc/loadavg)
  started=$EPOCHREALTIME
  echo "== $name" >&2
  "$@"
  printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$load_at_start" "$(cut -d' ' -f1 /proc/loadavg)" "$started" \
    "$EPOCHREALTIME" >> "$parts"
}
run_report() { python_bench bench/run_report.py --parts "$parts" --commit "$commit" --changed "$changed" "$@"; }

if [ "$mode" = smoke ]; then
  part "C++ benchmark" pinned "$bench_binary" --benchmark_min_time=0.001 --benchmark_filter='/(2|3|20)$|Degree2'
  part "compare" pinned .venv/bin/python bench/compare.py --quick
  part "batch" python_bench bench/batch.py --smoke
  part "roots" python_bench bench/roots.py --smoke
  part "complex" python_bench bench/complex.py --smoke
  part "large degree" python_bench bench/large_degree.py --smoke
  part "command" python_bench bench/cli.py --smoke
  # The peers are not installed for a smoke run: a missing one gets a dash.
  part "ill-conditioned" pinned .venv/bin/python bench/ill_conditioned.py --smoke
  part "C++ roots benchmark" pinned build/bench/bench/quorix_roots_bench --benchmark_min_time=0.001 \
    --benchmark_filter='/(2|20)$'
  run_report --smoke
  exit 0
fi

mkdir -p bench/results
# Medians of repetitions: other work on the machine shows as noise, not as a shifted figure.
part "C++ benchmark" pinned "$bench_binary" --benchmark_repetitions=9 --benchmark_min_time=0.1 \
  --benchmark_report_aggregates_only=true --benchmark_out=build/bench/cpp-benchmark.json --benchmark_out_format=json
part "compare" pinned .venv/bin/python bench/compare.py --cpp-json build/bench/cpp-benchmark.json \
  --cpp-bench "$bench_binary"
# 20,000 rows: the loop over PolySolver takes 3 ms a row at degree 20.
part "batch" python_bench bench/batch.py --rows 20000
part "roots" python_bench bench/roots.py
part "complex" python_bench bench/complex.py
part "large degree" python_bench bench/large_degree.py
part "command" python_bench bench/cli.py
if ill_peers; then
  part "ill-conditioned" pinned .venv/bin/python bench/ill_conditioned.py
else
  echo "run.sh: the ill-conditioned table's peers did not install; bench/results/ill_conditioned.md kept" >&2
fi

if [ "$mode" = callgrind ]; then
  # Counts only inside find_roots: one solve (the benchmark's first iteration).
  valgrind --tool=callgrind --callgrind-out-file=build/bench/callgrind.out '--toggle-collect=PolySolver::find_roots*' \
    "$bench_binary" --benchmark_filter='BM_Solve/20$' --benchmark_min_time=0.000001 >/dev/null 2>&1
  profile=$(callgrind_annotate --inclusive=no --threshold=100 build/bench/callgrind.out 2>/dev/null \
    | sed -n '/file:function/,$p' | sed -E 's# \[[^]]*/build/bench/[^]]*\]##')
  {
    echo "One degree-20 solve (BM_Solve/20, both flags off): instructions inside find_roots, by function (exclusive)."
    echo "search_root and apply_poly are inlined into find_roots and try_root."
    echo
    echo "$profile" | awk '{ n = $1; gsub(",", "", n) } /^ *[0-9]/ { total += n }
      /powl/ { powl += n } /hypotl|cabsl/ { cabs += n }
      /malloc|free|operator new|operator delete|memcpy|memmove|memset/ { memory += n }
      END { printf "total %d; powl %.1f%%; cabsl %.1f%%; allocation and copies %.1f%%\n",
            total, 100 * powl / total, 100 * cabs / total, 100 * memory / total }'
    echo
    echo "$profile" | head -14
  } > bench/results/callgrind-degree20.txt
  cat bench/results/callgrind-degree20.txt
fi

run_report
