#!/usr/bin/env bash
# ThreadSanitizer run (GCC's -fsanitize=thread, build/tsan): the C++ tests, which drive the row driver, the
# batch functions and roots' batch on up to 256 threads, then the Python tests that run quorix_array (roots
# too) on several threads, with the instrumented extension modules loaded into the uninstrumented
# interpreter. Any report fails it:
#   bash tools/tsan.sh [pytest arguments...]
# It first shows that it can fail: a race planted in a test module (tests/cpp/planted_race.cpp) must be
# reported, under the very settings the Python tests then run with.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh >/dev/null

build=build/tsan
CXX=g++ bash tools/meson-build.sh "$build" -- -Dtests=true -Dbuildtype=debugoptimized -Db_sanitize=thread \
  -Dcpp_args=-fno-omit-frame-pointer

# halt_on_error: the first report ends the process with exitcode, 66, which the scripts see as a failure.
# allocator_may_return_null: an allocation too large for any machine fails as it would without the sanitizer
# (MemoryError), where TSan would end the process.
# suppressions: only the intercepted C library calls of numpy, commented in the file.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 allocator_may_return_null=1 suppressions=$PWD/tools/tsan.supp"

echo "tsan: C++ tests under ThreadSanitizer"
"$build/tests/cpp/quorix_cpp_tests" --gtest_brief=1

# The interpreter is not instrumented, so the runtime is preloaded; its interceptors of pthread's mutexes and
# condition variables see the interpreter lock being handed over, so code that holds the lock in turn is
# ordered, and only accesses in the instrumented modules are checked.
preload="$(g++ -print-file-name=libtsan.so)"
site=$(bash tools/stage-modules.sh "$build" "$preload")

echo "tsan: a planted race must be reported"
status=0
log=$(LD_PRELOAD="$preload" PYTHONPATH="$PWD/$build/tests/cpp" .venv/bin/python -P -c \
  'import planted_race; planted_race.count_rows(100_000, 4)' 2>&1) || status=$?
if [ "$status" -ne 66 ] || ! grep -q "WARNING: ThreadSanitizer: data race" <<<"$log" ||
   ! grep -q "planted_race.cpp" <<<"$log"; then
  printf '%s\n' "$log" | tail -n 30
  echo "tsan: FAILED: the planted race went unreported (exit $status); this run could not fail" >&2
  exit 1
fi

echo "tsan: Python tests of quorix_array on threads under ThreadSanitizer"
workers=$(bash tools/workers.sh)  # pytest-xdist's, each worker an instrumented interpreter
# Every test marked threaded (pyproject.toml), wherever it is. Subprocesses of the tests inherit the preload
# and run the instrumented modules too. --capture=sys leaves file descriptor 2 alone, so a report that ends the
# process is not swallowed with the captured output.
LD_PRELOAD="$preload" PYTHONPATH="$site" .venv/bin/python -m pytest -q -p no:cacheprovider --capture=sys -n "$workers" \
  -m threaded tests/python "$@"
