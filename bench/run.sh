#!/usr/bin/env bash
# Runs every benchmark of bench/ and writes bench/results/: the C++ benchmark of the solver core (Google
# Benchmark), then the comparison with numpy.roots from Python (table and plot). Installs what is missing:
# the project's own set-up first (which brings matplotlib and mpmath), then Google Benchmark (apt).
#   bash bench/run.sh              full run, rewrites bench/results/
#   bash bench/run.sh --smoke      a few seconds: builds and runs everything briefly, writes nothing
#   bash bench/run.sh --callgrind  also profiles one degree-20 solve with callgrind (installs valgrind)
#   bash bench/run.sh --speed [REVISION]  only the solver before (REVISION, default 9321370) and after:
#                                  instructions and time per solve in one run (bench/speed.sh)
#   bash bench/run.sh --batch      only quorix_array's batch benchmark (bench/batch.py, many minutes)
#   bash bench/run.sh --roots [ARGS]  only quorix_array.roots against numpy (bench/roots.py ARGS, several
#                                  minutes)
#   bash bench/run.sh --complex [ARGS]  only the complex tables: roots against numpy.roots and stacked complex
#                                  eigvals, complex at, the command on a complex file (bench/complex.py ARGS)
#   bash bench/run.sh --cli [ARGS]  only quorix-roots on files against a pandas script, and with
#                                  --before SCRIPT against an earlier build (bench/cli.py ARGS, minutes)
#   bash bench/run.sh --ill [--smoke]  only the ill-conditioned table against numpy.roots, MPSolve, Arb and
#                                  PARI (bench/ill_conditioned.py; installs those peers for it alone)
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
  --ill) mode=ill ;;
  *) echo "usage: bash bench/run.sh [--smoke | --callgrind | --speed [REVISION] | --batch | --roots | --complex | --cli | --ill]" >&2
     exit 2 ;;
esac

bash tools/setup.sh

# numpy's eigenvalues are timed here, so the OpenBLAS settings of this machine are dropped for this command.
batch_benchmark() { env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE .venv/bin/python bench/batch.py "$@"; }
roots_benchmark() { env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE .venv/bin/python bench/roots.py "$@"; }
if [ "$mode" = batch ]; then
  batch_benchmark
  exit 0
fi
if [ "$mode" = roots ]; then
  roots_benchmark "${@:2}"
  exit 0
fi
if [ "$mode" = complex ]; then
  env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE .venv/bin/python bench/complex.py "${@:2}"
  exit 0
fi
if [ "$mode" = cli ]; then
  env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE .venv/bin/python bench/cli.py "${@:2}"
fi
if [ "$mode" = ill ]; then
  # The peers, for this benchmark alone: python-flint goes into build/bench-tools, which only
  # bench/ill_conditioned.py puts on its path, never into the venv the tests run in.
  bash tools/ensure-packages.sh mpsolve pari-gp
  .venv/bin/python -m pip install -q --disable-pip-version-check --target build/bench-tools \
    -r bench/requirements-peers.txt 2>&1 | { grep -v '^WARNING: Location' >&2 || true; }
  env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE .venv/bin/python bench/ill_conditioned.py "${@:2}"
  exit 0
fi

system_packages=(libbenchmark-dev)
[ "$mode" = callgrind ] && system_packages+=(valgrind)
bash tools/ensure-packages.sh "${system_packages[@]}"


bash tools/meson-build.sh build/bench -- -Dbenchmarks=true
bench_binary=build/bench/bench/quorix_bench

if [ "$mode" = smoke ]; then
  "$bench_binary" --benchmark_min_time=0.001 --benchmark_filter='/(2|3|20)$|Degree2'
  .venv/bin/python bench/compare.py --quick
  batch_benchmark --smoke
  roots_benchmark --smoke
  env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE .venv/bin/python bench/cli.py --smoke
  env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE .venv/bin/python bench/complex.py --smoke
  build/bench/bench/quorix_roots_bench --benchmark_min_time=0.001 --benchmark_filter='/(2|20)$'
  exit 0
fi

mkdir -p bench/results
# Medians of repetitions: other work on the machine shows as noise, not as a shifted figure.
"$bench_binary" --benchmark_repetitions=9 --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true \
  --benchmark_out=build/bench/cpp-benchmark.json --benchmark_out_format=json
.venv/bin/python bench/compare.py --cpp-json build/bench/cpp-benchmark.json --cpp-bench "$bench_binary"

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
