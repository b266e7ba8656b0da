// A data race planted on purpose, for tools/tsan.sh: loaded into the interpreter under the settings of the
// thread-sanitizer run of the Python tests, it must be reported and must fail the run. Every row adds one to
// the same plain counter, on the row driver's threads, as quorix_array._core runs rows without the
// interpreter lock. Never installed; built with the C++ tests only.
#include <cstdint>

#include <nanobind/nanobind.h>

#include "row_driver.hpp"

namespace nb = nanobind;

NB_MODULE(planted_race, m) {
    m.def("count_rows", [](std::int64_t rows, std::int64_t threads) {
        std::int64_t counted = 0;
        nb::gil_scoped_release unlocked;
        batch::run_rows(
            rows, threads, [] { return 0; }, [&](int&, std::int64_t, const Interrupt&) { ++counted; },
            [] { return false; });
        return counted;
    });
}
