#!/usr/bin/env bash
# Builds the libFuzzer target of the solver core with clang (ASan+UBSan) and runs it for a bounded time:
#   bash tools/fuzz.sh [seconds]      (default 60)
# Seeds come from tests/fuzz/corpus; what the run adds goes to build/fuzz/corpus, never into the repository.
# A crash, a failed check or an input slower than the timeout fails the run and leaves the input in build/fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash tools/ensure-packages.sh clang-14 libclang-rt-14-dev
bash tools/setup.sh >/dev/null

build=build/fuzz
options=(-Dfuzz=true -Dbuildtype=debugoptimized -Db_sanitize=address,undefined
         "-Dcpp_args=-fsanitize=fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer")
CXX=clang++-14 bash tools/meson-build.sh "$build" tests/fuzz/quorix_fuzz -- "${options[@]}"

mkdir -p "$build/corpus"
log="$build/fuzz.log"
# PYTHONMALLOC=malloc: Python objects through the sanitizer's allocator, so the leak check between inputs
# sees the pointers they hold. -timeout: an input that runs longer than that many seconds counts as a hang.
status=0
PYTHONMALLOC=malloc "$build/tests/fuzz/quorix_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/" "$build/corpus" tests/fuzz/corpus >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log"
  echo "fuzz: FAILED (exit $status); the input is in $build/, the whole log in $log" >&2
  exit "$status"
fi
grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb)' "$log" | sed 's/^/fuzz: /'
