#!/usr/bin/env bash
# Runs every benchmark of bench/ and writes bench/results/: the C++ benchmark of the solver core (Google
# Benchmark), then the comparison with numpy.roots from Python (table and plot). Installs what is missing:
# the project's own set-up first, then Google Benchmark (apt) and the pinned plotting tools (into .venv).
#   bash bench/run.sh              full run, rewrites bench/results/
#   bash bench/run.sh --smoke      a few seconds: builds and runs everything briefly, writes nothing
#   bash bench/run.sh --callgrind  also profiles one degree-20 solve with callgrind (installs valgrind)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=full
case "${1:-}" in
  "") ;;
  --smoke) mode=smoke ;;
  --callgrind) mode=callgrind ;;
  *) echo "usage: bash bench/run.sh [--smoke | --callgrind]" >&2; exit 2 ;;
esac

bash tools/setup.sh

system_packages=(libbenchmark-dev)
[ "$mode" = callgrind ] && system_packages+=(valgrind)
missing=()
for package in "${system_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "bench: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The smoke run needs neither matplotlib nor mpmath.
if [ "$mode" != smoke ] && ! .venv/bin/python - bench/requirements.txt <<'PY'
import sys
from importlib.metadata import PackageNotFoundError, version
pins = [line.split("==") for line in open(sys.argv[1]) if "==" in line and not line.startswith("#")]
try:
    sys.exit(0 if all(version(name) == pin.strip() for name, pin in pins) else 1)
except PackageNotFoundError:
    sys.exit(1)
PY
then
  .venv/bin/python -m pip install -q --disable-pip-version-check -r bench/requirements.txt 2>&1 | grep -v '^WARNING: Location' || true
fi

if [ -d build/bench ]; then
  .venv/bin/meson setup --reconfigure build/bench -Dbenchmarks=true >/dev/null
else
  .venv/bin/meson setup build/bench -Dbenchmarks=true >/dev/null
fi
.venv/bin/meson compile -C build/bench >/dev/null
bench_binary=build/bench/bench/quorix_bench

if [ "$mode" = smoke ]; then
  "$bench_binary" --benchmark_min_time=0.001 --benchmark_filter='/(2|3|20)$|Degree2'
  .venv/bin/python bench/compare.py --quick
  exit 0
fi

mkdir -p bench/results
# Medians of repetitions: other work on the machine shows as noise, not as a shifted figure.
"$bench_binary" --benchmark_repetitions=15 --benchmark_report_aggregates_only=true \
  --benchmark_out=bench/results/cpp-benchmark.json --benchmark_out_format=json
.venv/bin/python bench/compare.py --cpp-json bench/results/cpp-benchmark.json

if [ "$mode" = callgrind ]; then
  # Counts only inside poly_solve; one solve (the benchmark's first iteration), no interpreter start-up.
  valgrind --tool=callgrind --callgrind-out-file=build/bench/callgrind.out '--toggle-collect=PolySolver::poly_solve*' \
    "$bench_binary" --benchmark_filter='BM_Solve/20$' --benchmark_min_time=0.000001 >/dev/null 2>&1
  callgrind_annotate --inclusive=no build/bench/callgrind.out 2>/dev/null | sed -n '/PROGRAM TOTALS/,/^$/p;/file:function/,+12p' \
    > bench/results/callgrind-degree20.txt
  cat bench/results/callgrind-degree20.txt
fi
