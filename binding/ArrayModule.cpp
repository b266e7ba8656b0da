// quorix_array._core: the batch functions of batch/ for numpy arrays. This file only checks that the arrays
// fit together, releases the interpreter lock around the numerics and lets Ctrl-C stop them; quorix_array's
// Python layer validates and converts what users pass, and allocates the results. One polynomial given the
// common way is the exception: OneCall.cpp takes it whole.
#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <optional>
#include <string>

#include <nanobind/nanobind.h>
#include <nanobind/ndarray.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/tuple.h>

#include "InterpreterGate.hpp"
#include "OneCall.hpp"
#include "RunUnlocked.hpp"
#include "complex_rows.hpp"
#include "poly_rows.hpp"
#include "root_rows.hpp"
#include "text_rows.hpp"

namespace nb = nanobind;

namespace {

// Binds the batch numerics to Python as free functions that keep no state between calls. Each
// bound function here checks shapes and ranges while it still holds the interpreter lock, then
// passes a lambda over raw pointers to unlocked::run. Solvers and evaluators write into arrays the
// caller has already sized, while the text functions hand back tuples or bytes. For text,
// scan_text comes first: its row count, width and complex flag tell the caller what array to
// allocate, and that array's element type then selects the parse_text overload. The aliases fix
// dtype, rank, row-major layout and CPU memory, so a plain data pointer describes a whole array.
template <typename T, typename Shape>
using Array = nb::ndarray<T, Shape, nb::c_contig, nb::device::cpu>;
using Rows = Array<const double, nb::shape<-1, -1>>;
using Coefficients = Array<const double, nb::shape<-1>>;
using Points = Array<const double, nb::shape<-1>>;
using RootsOut = Array<std::complex<double>, nb::shape<-1, -1>>;
using CountsOut = Array<std::int64_t, nb::shape<-1>>;
using ValuesOut = Array<double, nb::shape<-1>>;
using RadiiOut = Array<double, nb::shape<-1, -1>>;
using RowsOut = Array<double, nb::shape<-1, -1>>;
using RootsIn = Array<const std::complex<double>, nb::shape<-1, -1>>;
using RadiiIn = Array<const double, nb::shape<-1, -1>>;
using ComplexRows = Array<const std::complex<double>, nb::shape<-1, -1>>;
using ComplexVector = Array<const std::complex<double>, nb::shape<-1>>;
using ComplexValuesOut = Array<std::complex<double>, nb::shape<-1>>;
using ComplexRowsOut = Array<std::complex<double>, nb::shape<-1, -1>>;

// Throws what Python sees as a ValueError, so it has to run while the interpreter lock is held:
// every use comes before unlocked::run, never inside its lambda.
void require(bool condition, const char* message) {
    if (!condition) throw nb::value_error(message);
}

// Narrows a numpy extent to the int the batch functions take, refusing values that would not fit.
// Refusing 0 matters as much: callers go on to compute shape(1) - 1 in unsigned arithmetic, which
// would wrap to a huge number for a row without coefficients.
int column_count(std::size_t columns) {
    require(columns >= 1 && columns <= INT_MAX, "_core: 1 to 2147483647 coefficients a row");
    return static_cast<int>(columns);
}

// One row of D + 1 coefficients gets D root slots and one count. Coefficients of shape (3, 5)
// therefore need roots (3, 4) and counts (3,).
void poly_solve(Rows coefficients, bool refine, bool reverse, std::int64_t threads, RootsOut roots, CountsOut counts) {
    const std::int64_t rows = static_cast<std::int64_t>(coefficients.shape(0));
    const int columns = column_count(coefficients.shape(1));
    // Nothing past this point knows the output sizes, as only pointers are passed on; a mismatch
    // let through here would mean writes outside the arrays. A single column passes with roots of
    // shape (N, 0).
    require(roots.shape(0) == coefficients.shape(0) && roots.shape(1) == coefficients.shape(1) - 1 &&
                counts.shape(0) == coefficients.shape(0),
            "_core.poly_solve: roots must be (N, D) and counts (N,) for coefficients (N, D + 1)");
    require(threads >= 1, "_core.poly_solve: threads >= 1");
    // The lambda captures by reference, which holds because the array handles are this function's
    // own parameters and outlive the call to run. Its bool result tells run whether the work
    // finished or was stopped.
    unlocked::run([&](const batch::StopCheck& should_stop) {
        return batch::solve_rows(coefficients.data(), rows, columns, refine, reverse, threads, roots.data(),
                                 counts.data(), should_stop);
    });
}

// radii None: the roots alone, with no array for the radii (computed all the same: they decide the roots).
// Real (Rows) or complex (ComplexRows) coefficients.
template <typename CoefficientRows>
void every_root(CoefficientRows coefficients, std::int64_t threads, bool exact, double rtol, RootsOut roots_out,
                std::optional<RadiiOut> radii) {
    const std::int64_t rows = static_cast<std::int64_t>(coefficients.shape(0));
    const int columns = column_count(coefficients.shape(1));
    // The radii are compared only when present; None skips that half of the test. column_count has
    // already excluded zero columns, so the subtractions cannot wrap.
    require(roots_out.shape(0) == coefficients.shape(0) && roots_out.shape(1) == coefficients.shape(1) - 1 &&
                (!radii || (radii->shape(0) == coefficients.shape(0) && radii->shape(1) == coefficients.shape(1) - 1)),
            "_core.roots: roots and radii must be (N, D) for coefficients (N, D + 1)");
    require(threads >= 1, "_core.roots: threads >= 1");
    // The comparison alone would turn away NaN but let infinity through, hence isfinite.
    require(std::isfinite(rtol) && rtol >= 0, "_core.roots: rtol finite and >= 0");
    const RootOptions options{exact, rtol};
    // A null pointer carries Python's None down to root_rows; the optional is unpacked once,
    // before the lock is released.
    double* radii_out = radii ? radii->data() : nullptr;
    unlocked::run([&](const batch::StopCheck& should_stop) {
        return batch::root_rows(coefficients.data(), rows, columns, threads, roots_out.data(), radii_out, should_stop,
                                options);
    });
}

// Pairs row i with x[i], so all three first extents must agree: coefficients (3, 4) take x (3,)
// and values (3,).
void at_rows(Rows coefficients, Points x, ValuesOut values) {
    const std::int64_t rows = static_cast<std::int64_t>(coefficients.shape(0));
    const int columns = column_count(coefficients.shape(1));
    require(x.shape(0) == coefficients.shape(0) && values.shape(0) == coefficients.shape(0),
            "_core.at_rows: x and values must be (N,) for coefficients (N, D + 1)");
    unlocked::run([&](const batch::StopCheck& should_stop) {
        return batch::evaluate_rows(coefficients.data(), rows, columns, x.data(), values.data(), 1, should_stop);
    });
}

// Here the vector's only extent is the number of coefficients, so column_count checks the whole
// polynomial. The number of points is kept as 64 bits and may exceed the int range; an empty x
// passes with an empty values.
void at_points(Coefficients coefficients, Points x, ValuesOut values) {
    const int columns = column_count(coefficients.shape(0));
    require(values.shape(0) == x.shape(0), "_core.at_points: values must have the shape of x");
    unlocked::run([&](const batch::StopCheck& should_stop) {
        return batch::evaluate_points(coefficients.data(), columns, x.data(), static_cast<std::int64_t>(x.shape(0)),
                                      values.data(), 1, should_stop);
    });
}

// (consumed bytes, lines, polynomials, width, whether complex) of the complete lines at the start of a block.
std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, bool> scan_text(const nb::bytes& data, bool at_end,
                                                                                   std::int64_t threads) {
    require(threads >= 1, "_core.scan_text: threads >= 1");
    batch::TextScan scan;
    // batch::scan_text takes no stop check, so the parameter stays unnamed and the lambda always
    // reports completion: once started, the scan runs to its end. The result goes through the
    // captured `scan`, since the lambda's return value is spoken for.
    unlocked::run([&](const batch::StopCheck&) {
        scan = batch::scan_text(data.c_str(), data.size(), at_end, threads);
        return true;
    });
    // The order is the contract with Python, which receives a plain tuple without field names.
    return {scan.consumed, scan.lines, scan.rows, scan.width, scan.complex};
}

// The status names of a bad field, as the Python layer words them.
const char* status_name(const batch::TextError& error) {
    // Must be tested before the status: a line that is too wide has no bad field, and a status
    // left at its default, FieldStatus::number, would fall through the switch and come out as
    // "not_a_number".
    if (error.too_wide) return "too_wide";
    switch (error.status) {
        case text::FieldStatus::empty:
            return "empty";
        case text::FieldStatus::not_finite:
            return "not_finite";
        default:
            return "not_a_number";
    }
}

using TextErrorTuple = std::tuple<std::int64_t, const char*, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;

// (consumed bytes, lines, rows written, first bad line or None); a bad line is (its number in the block from
// 0, status, line begin, line end, field begin, field end).
template <typename RowsArray>
std::tuple<std::int64_t, std::int64_t, std::int64_t, std::optional<TextErrorTuple>> parse_text(const nb::bytes& data,
                                                                                               bool at_end,
                                                                                               std::int64_t threads,
                                                                                               RowsArray rows) {
    require(threads >= 1, "_core.parse_text: threads >= 1");
    // The array's shape doubles as the parser's limits: shape(1) is the width every line is padded
    // to and shape(0) the most rows written. Zero rows are accepted, zero columns are not.
    require(rows.shape(1) >= 1, "_core.parse_text: rows must have a column");
    batch::TextChunk chunk;
    unlocked::run([&](const batch::StopCheck& should_stop) {
        // The element type of rows.data() picks the real or the complex batch::parse_text, so this
        // one template serves both grammars.
        return batch::parse_text(data.c_str(), data.size(), at_end, static_cast<std::int64_t>(rows.shape(1)),
                                 static_cast<std::int64_t>(rows.shape(0)), threads, rows.data(), &chunk, should_stop);
    });
    std::optional<TextErrorTuple> error;
    // Lines count from 0 and -1 means no error, so a bad first line is 0 and must pass this test.
    // Otherwise `error` stays empty and reaches Python as None.
    if (chunk.error.line >= 0) {
        const batch::TextError& e = chunk.error;
        // All four offsets count from the start of the block, not of the line. For a "too_wide"
        // line the last two describe no field.
        error = TextErrorTuple{e.line, status_name(e), e.line_begin, e.line_end, e.field_begin, e.field_end};
    }
    return {chunk.consumed, chunk.lines, chunk.rows, error};
}

nb::bytes format_csv(RootsIn roots, std::optional<RadiiIn> radii, std::int64_t threads) {
    require(threads >= 1, "_core.format_csv: threads >= 1");
    // Unlike in the solvers, both arrays already have one column per root, so the shapes must be
    // equal with no offset.
    require(!radii || (radii->shape(0) == roots.shape(0) && radii->shape(1) == roots.shape(1)),
            "_core.format_csv: radii must have the shape of roots");
    // The text is built in a C++ string because no Python object may be created while the lock is
    // released. The bytes object is made from it afterwards by copying, so both exist for a moment
    // and large blocks need twice their output in memory.
    std::string text;
    unlocked::run([&](const batch::StopCheck& should_stop) {
        return batch::format_csv(roots.data(), radii ? radii->data() : nullptr,
                                 static_cast<std::int64_t>(roots.shape(0)), static_cast<std::int64_t>(roots.shape(1)),
                                 threads, &text, should_stop);
    });
    return nb::bytes(text.data(), text.size());
}

void at_complex_rows(ComplexRows coefficients, ComplexVector x, ComplexValuesOut values) {
    const std::int64_t rows = static_cast<std::int64_t>(coefficients.shape(0));
    const int columns = column_count(coefficients.shape(1));
    require(x.shape(0) == coefficients.shape(0) && values.shape(0) == coefficients.shape(0),
            "_core.at_complex_rows: x and values must be (N,) for coefficients (N, D + 1)");
    unlocked::run([&](const batch::StopCheck& should_stop) {
        return batch::evaluate_complex_rows(coefficients.data(), rows, columns, x.data(), values.data(), 1,
                                            should_stop);
    });
}

void at_complex_points(ComplexVector coefficients, ComplexVector x, ComplexValuesOut values) {
    const int columns = column_count(coefficients.shape(0));
    require(values.shape(0) == x.shape(0), "_core.at_complex_points: values must have the shape of x");
    unlocked::run([&](const batch::StopCheck& should_stop) {
        return batch::evaluate_complex_points(coefficients.data(), columns, x.data(),
                                              static_cast<std::int64_t>(x.shape(0)), values.data(), 1, should_stop);
    });
}

}  // namespace

NB_MODULE(_core, m) {
    m.doc() = "The compiled part of quorix_array; call the functions of quorix_array instead.";
    // Python runs atexit functions at the start of shutdown, while the interpreter is still
    // usable, so the gate closes before finalization proceeds. Registering at import covers every
    // later call.
    nb::module_::import_("atexit").attr("register")(nb::cpp_function(&interpreter_gate::close));
    // noconvert makes a wrong dtype or layout a TypeError instead of a silent conversion. For the
    // output arrays this is essential: results written into a converted temporary would never
    // reach the caller's array.
    m.def("poly_solve", &poly_solve, nb::arg("coefficients").noconvert(), nb::arg("refine"), nb::arg("reverse"),
          nb::arg("threads"), nb::arg("roots").noconvert(), nb::arg("counts").noconvert(),
          "Solves every row of `coefficients` into `roots` and `counts` on `threads` threads.");
    // none() lets None through as an empty optional, but there is no default, so radii must still
    // be passed explicitly.
    m.def("roots", &every_root<Rows>, nb::arg("coefficients").noconvert(), nb::arg("threads"), nb::arg("exact"),
          nb::arg("rtol"), nb::arg("roots").noconvert(), nb::arg("radii").noconvert().none(),
          "Every root of every row of `coefficients`, with its radius, into `roots` and `radii` (None: no radii) on "
          "`threads` threads.");
    m.def("roots_complex", &every_root<ComplexRows>, nb::arg("coefficients").noconvert(), nb::arg("threads"),
          nb::arg("exact"), nb::arg("rtol"), nb::arg("roots").noconvert(), nb::arg("radii").noconvert().none(),
          "roots for complex128 coefficients.");
    one_call::define(m);
    m.def("at_rows", &at_rows, nb::arg("coefficients").noconvert(), nb::arg("x").noconvert(),
          nb::arg("values").noconvert(), "Evaluates row i of `coefficients` at x[i] into values[i].");
    m.def("at_points", &at_points, nb::arg("coefficients").noconvert(), nb::arg("x").noconvert(),
          nb::arg("values").noconvert(), "Evaluates one polynomial at every x[k] into values[k].");
    m.def("scan_text", &scan_text, nb::arg("data"), nb::arg("at_end"), nb::arg("threads"),
          "(consumed bytes, lines, polynomials, widest line's numbers, whether a line may hold a complex number) "
          "of the complete lines of a block of text.");
    m.def("parse_text", &parse_text<RowsOut>, nb::arg("data"), nb::arg("at_end"), nb::arg("threads"),
          nb::arg("rows").noconvert(),
          "Parses the complete lines of a block into `rows` (float64, or complex128 by the complex grammar), "
          "left-padded with zeros: (consumed bytes, lines, rows written, None or the first bad line as (line, "
          "status, line begin, line end, field begin, field end)).");
    // Second overload under the same name; with noconvert on `rows`, a complex128 array can match
    // only this one and a float64 array only the one above.
    m.def("parse_text", &parse_text<ComplexRowsOut>, nb::arg("data"), nb::arg("at_end"), nb::arg("threads"),
          nb::arg("rows").noconvert());
    m.def("format_csv", &format_csv, nb::arg("roots").noconvert(), nb::arg("radii").noconvert().none(),
          nb::arg("threads"), "Rows of roots (with their radii) as CSV lines, as Python writes numbers.");
    m.def("at_complex_rows", &at_complex_rows, nb::arg("coefficients").noconvert(), nb::arg("x").noconvert(),
          nb::arg("values").noconvert(), "at_rows for complex128 coefficients, points and values.");
    m.def("at_complex_points", &at_complex_points, nb::arg("coefficients").noconvert(), nb::arg("x").noconvert(),
          nb::arg("values").noconvert(), "at_points for complex128 coefficients, points and values.");
}
