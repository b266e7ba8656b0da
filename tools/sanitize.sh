#!/usr/bin/env bash
# Runs the C++ tests and the Python suite (on pytest-xdist's workers, tools/workers.sh) against a build with
# GCC's AddressSanitizer and UndefinedBehaviorSanitizer. Any report ends the process with an error, so the run
# fails on the first one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh >/dev/null

build=build/asan
# -fno-sanitize=vptr: Boost.Python's instance_dealloc runs the holder's destructor and then reads its vptr
# (dynamic_cast<void*>), and GCC's vptr check clears the vptr at the end of every destructor it instruments,
# so with the check on, deleting any PolySolver faults inside Boost.Python. quorix has no virtual calls of
# its own for the check to guard.
options=(-Dtests=true -Dbuildtype=debugoptimized -Db_sanitize=address,undefined
         "-Dcpp_args=-fno-sanitize-recover=all -fno-sanitize=vptr -fno-omit-frame-pointer")
CXX=g++ bash tools/meson-build.sh "$build" -- "${options[@]}"

# halt_on_error with -fno-sanitize-recover makes every report fatal; abort_on_error is not wanted because
# a nonzero exit status is what the scripts check.
export ASAN_OPTIONS=halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

echo "sanitize: C++ tests under ASan+UBSan"
# LeakSanitizer is on here. The interpreter's objects go through malloc, so that pointers held inside
# them are seen and only memory that nothing points to is reported.
PYTHONMALLOC=malloc "$build/tests/cpp/quorix_cpp_tests" --gtest_brief=1

echo "sanitize: Python tests under ASan+UBSan"
workers=$(bash tools/workers.sh)  # pytest-xdist's, each worker an instrumented interpreter
preload="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)"
# Both extension modules from this build (quorix, and quorix_array's _core), never the uninstrumented ones of
# the venv; the script checks where they are imported from.
site=$(ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" bash tools/stage-modules.sh "$build" "$preload")
# The interpreter is not instrumented, so the sanitizer runtime must be loaded before it, and libstdc++ with
# it: ASan intercepts __cxa_throw only if libstdc++ is there when it starts. The interpreter's deliberate
# allocations that live until exit would swamp a leak report, so leaks are checked by tools/leakcheck.sh
# (valgrind) instead. allocator_may_return_null=1: an allocation too large for any machine fails as it would
# without the sanitizer (MemoryError), where ASan would end the process; the tests of that path then run.
# PYTHONMALLOC=malloc sends Python objects through the sanitizer's allocator, so a reference-count fault in a
# binding shows up as a use after free. --capture=sys leaves file descriptor 2 alone, so a sanitizer report
# that ends the process is not swallowed with the captured output. Subprocesses of the tests inherit all of
# this and run the sanitized modules too.
# Left to the plain run (tools/test.sh): the files that check packaging, build options and type stubs, which
# build wheels and run mypy under the sanitizer's runtime without running the instrumented modules' code (two
# minutes of the suite's time).
uninstrumented=(--ignore=tests/python/test_package.py --ignore=tests/python/test_build_options.py
                --ignore=tests/python/test_typing.py --ignore=tests/python/test_array_typing.py)
LD_PRELOAD="$preload" \
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0:allocator_may_return_null=1" \
PYTHONMALLOC=malloc \
PYTHONPATH="$site" \
  .venv/bin/python -m pytest -q -p no:cacheprovider --capture=sys -n "$workers" "${uninstrumented[@]}" \
  tests/python "$@"
