// quorix_array._core: the batch functions of batch/ for numpy arrays. This file only checks that the arrays
// fit together, releases the interpreter lock around the numerics and lets Ctrl-C stop them; quorix_array's
// Python layer validates and converts what users pass, and allocates the results.
#include <climits>
#include <complex>
#include <cstdint>
#include <optional>

#include <nanobind/nanobind.h>
#include <nanobind/ndarray.h>
#include <nanobind/stl/optional.h>

#include "poly_rows.hpp"
#include "root_rows.hpp"

namespace nb = nanobind;

namespace {

template <typename T, typename Shape>
using Array = nb::ndarray<T, Shape, nb::c_contig, nb::device::cpu>;
using Rows = Array<const double, nb::shape<-1, -1>>;
using Coefficients = Array<const double, nb::shape<-1>>;
using Points = Array<const double, nb::shape<-1>>;
using RootsOut = Array<std::complex<double>, nb::shape<-1, -1>>;
using CountsOut = Array<std::int64_t, nb::shape<-1>>;
using ValuesOut = Array<double, nb::shape<-1>>;
using RadiiOut = Array<double, nb::shape<-1, -1>>;

// Takes the lock back for a moment to run the interpreter's signal handlers; true when one raised (Ctrl-C),
// whose exception then waits in this thread's state.
bool interrupted() {
    nb::gil_scoped_acquire locked;
    return PyErr_CheckSignals() != 0;
}

// Runs run(should_stop) without the interpreter lock; a signal handler that raises stops it, and its
// exception (KeyboardInterrupt) is raised here. Every function of the module goes through this.
template <typename Run>
void run_unlocked(Run run) {
    bool completed;
    {
        nb::gil_scoped_release unlocked;
        completed = run(batch::StopCheck(interrupted));
    }
    if (!completed) throw nb::python_error();
}

void require(bool condition, const char* message) {
    if (!condition) throw nb::value_error(message);
}

int column_count(std::size_t columns) {
    require(columns >= 1 && columns <= INT_MAX, "_core: 1 to 2147483647 coefficients a row");
    return static_cast<int>(columns);
}

void poly_solve(Rows coefficients, bool refine, bool reverse, std::int64_t threads, RootsOut roots, CountsOut counts) {
    const std::int64_t rows = static_cast<std::int64_t>(coefficients.shape(0));
    const int columns = column_count(coefficients.shape(1));
    require(roots.shape(0) == coefficients.shape(0) && roots.shape(1) == coefficients.shape(1) - 1 &&
                counts.shape(0) == coefficients.shape(0),
            "_core.poly_solve: roots must be (N, D) and counts (N,) for coefficients (N, D + 1)");
    require(threads >= 1, "_core.poly_solve: threads >= 1");
    run_unlocked([&](const batch::StopCheck& should_stop) {
        return batch::solve_rows(coefficients.data(), rows, columns, refine, reverse, threads, roots.data(),
                                 counts.data(), should_stop);
    });
}

// radii None: the roots alone, without the work of their returned radii.
void every_root(Rows coefficients, std::int64_t threads, RootsOut roots_out, std::optional<RadiiOut> radii) {
    const std::int64_t rows = static_cast<std::int64_t>(coefficients.shape(0));
    const int columns = column_count(coefficients.shape(1));
    require(roots_out.shape(0) == coefficients.shape(0) && roots_out.shape(1) == coefficients.shape(1) - 1 &&
                (!radii || (radii->shape(0) == coefficients.shape(0) && radii->shape(1) == coefficients.shape(1) - 1)),
            "_core.roots: roots and radii must be (N, D) for coefficients (N, D + 1)");
    require(threads >= 1, "_core.roots: threads >= 1");
    double* radii_out = radii ? radii->data() : nullptr;
    run_unlocked([&](const batch::StopCheck& should_stop) {
        return batch::root_rows(coefficients.data(), rows, columns, threads, roots_out.data(), radii_out, should_stop);
    });
}

void at_rows(Rows coefficients, Points x, ValuesOut values) {
    const std::int64_t rows = static_cast<std::int64_t>(coefficients.shape(0));
    const int columns = column_count(coefficients.shape(1));
    require(x.shape(0) == coefficients.shape(0) && values.shape(0) == coefficients.shape(0),
            "_core.at_rows: x and values must be (N,) for coefficients (N, D + 1)");
    run_unlocked([&](const batch::StopCheck& should_stop) {
        return batch::evaluate_rows(coefficients.data(), rows, columns, x.data(), values.data(), 1, should_stop);
    });
}

void at_points(Coefficients coefficients, Points x, ValuesOut values) {
    const int columns = column_count(coefficients.shape(0));
    require(values.shape(0) == x.shape(0), "_core.at_points: values must have the shape of x");
    run_unlocked([&](const batch::StopCheck& should_stop) {
        return batch::evaluate_points(coefficients.data(), columns, x.data(), static_cast<std::int64_t>(x.shape(0)),
                                      values.data(), 1, should_stop);
    });
}

}  // namespace

NB_MODULE(_core, m) {
    m.doc() = "The compiled part of quorix_array; call the functions of quorix_array instead.";
    m.def("poly_solve", &poly_solve, nb::arg("coefficients").noconvert(), nb::arg("refine"), nb::arg("reverse"),
          nb::arg("threads"), nb::arg("roots").noconvert(), nb::arg("counts").noconvert(),
          "Solves every row of `coefficients` into `roots` and `counts` on `threads` threads.");
    m.def("roots", &every_root, nb::arg("coefficients").noconvert(), nb::arg("threads"), nb::arg("roots").noconvert(),
          nb::arg("radii").noconvert().none(),
          "Every root of every row of `coefficients`, with its radius, into `roots` and `radii` (None: no radii) on "
          "`threads` threads.");
    m.def("at_rows", &at_rows, nb::arg("coefficients").noconvert(), nb::arg("x").noconvert(),
          nb::arg("values").noconvert(), "Evaluates row i of `coefficients` at x[i] into values[i].");
    m.def("at_points", &at_points, nb::arg("coefficients").noconvert(), nb::arg("x").noconvert(),
          nb::arg("values").noconvert(), "Evaluates one polynomial at every x[k] into values[k].");
}
