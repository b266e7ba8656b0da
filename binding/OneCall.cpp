// One polynomial in a microsecond or two: quorix_array.roots hands every call to roots_one first, which
// takes only what it can prove valid and answers None for everything else. Those inputs, every error among
// them, go on to the Python layer (quorix_array._validate), the one home of the rules and their messages.
// Taken here: a list of floats (and of integers that float64 holds exactly), a list of such items and Python
// complex numbers (complex coefficients, as numpy reads it), or an ndarray (not a subclass) of native float64
// or complex128 of one axis, every value finite, at least one, of a degree below roots::kParallelDegree
// (a longer row shares its sweeps over `threads`, which the Python layer resolves; this path is for small
// calls, where the checks cost more than the solve); threads None or an int >= 1; return_radii a bool;
// multiplicity and rtol at their defaults.
#include "OneCall.hpp"

#include <Python.h>

#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <nanobind/ndarray.h>

#include "RunUnlocked.hpp"
#include "root_rows.hpp"
#include "sweep_pool.hpp"

namespace nb = nanobind;

namespace one_call {

namespace {

// Coefficients of this many or fewer are copied to the stack; longer ones to a vector of the call.
constexpr Py_ssize_t kStackCoefficients = 64;
// The integers a float64 holds exactly, so that the value is the one numpy's conversion gives.
constexpr long long kExactInteger = 1LL << 53;

// One coefficient of a list as a double, or false where the item is neither a float nor an exactly held int.
bool read_real_item(PyObject* item, double& out) {
    if (PyFloat_CheckExact(item)) {
        out = PyFloat_AS_DOUBLE(item);
        return true;
    }
    if (!PyLong_CheckExact(item)) return false;
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(item, &overflow);
    if (overflow != 0 || value > kExactInteger || value < -kExactInteger) return false;
    out = static_cast<double>(value);
    return true;
}

// The coefficients of `list`, or false where an item is neither a float nor an exactly held int.
bool read_list(PyObject* list, double* out) {
    const Py_ssize_t count = PyList_GET_SIZE(list);
    for (Py_ssize_t k = 0; k < count; ++k)
        if (!read_real_item(PyList_GET_ITEM(list, k), out[k])) return false;
    return true;
}

// The same with Python complex items allowed too (a float or an int is its real part, +0.0 its imaginary one,
// as numpy's conversion to complex128 gives).
bool read_list(PyObject* list, std::complex<double>* out) {
    const Py_ssize_t count = PyList_GET_SIZE(list);
    for (Py_ssize_t k = 0; k < count; ++k) {
        PyObject* item = PyList_GET_ITEM(list, k);
        if (PyComplex_CheckExact(item)) {
            out[k] = {PyComplex_RealAsDouble(item), PyComplex_ImagAsDouble(item)};
            continue;
        }
        double real = 0;
        if (!read_real_item(item, real)) return false;
        out[k] = {real, 0.0};
    }
    return true;
}

// The ndarray type, not its subclasses (a masked array's mask, a matrix's two axes).
PyTypeObject* ndarray_type() {
    static PyTypeObject* const type =
        reinterpret_cast<PyTypeObject*>(nb::object(nb::module_::import_("numpy").attr("ndarray")).release().ptr());
    return type;
}

// The coefficients of one call: on the stack up to kStackCoefficients, else in a vector of the call.
template <typename T>
struct Coefficients {
    T room[kStackCoefficients];
    std::vector<T> spill;
    T* data = room;
    T* make(Py_ssize_t count) {
        if (count > kStackCoefficients) {
            spill.resize(static_cast<std::size_t>(count));
            data = spill.data();
        }
        return data;
    }
};

// The buffer format of T: numpy's 'd' for float64, 'Zd' for complex128.
const char* buffer_format(const double*) {
    return "d";
}
const char* buffer_format(const std::complex<double>*) {
    return "Zd";
}

// How many coefficients a 1-D native ndarray of T holds, copied into `out`; -1 where the array is not one.
template <typename T>
Py_ssize_t read_array(PyObject* array, Coefficients<T>& out) {
    Py_buffer view;
    if (PyObject_GetBuffer(array, &view, PyBUF_RECORDS_RO) != 0) {
        PyErr_Clear();
        return -1;
    }
    struct Release {
        Py_buffer* view;
        ~Release() { PyBuffer_Release(view); }
    } release{&view};
    const char* format = view.format;
    if (format[0] == '=' || format[0] == '@' || format[0] == '<') ++format;  // x86-64: native is little-endian
    if (view.ndim != 1 || view.itemsize != sizeof(T) || std::strcmp(format, buffer_format(out.data)) != 0) return -1;
    const Py_ssize_t count = view.shape[0];
    T* c = out.make(count);
    const char* data = static_cast<const char*>(view.buf);
    for (Py_ssize_t k = 0; k < count; ++k) std::memcpy(&c[k], data + k * view.strides[0], sizeof(T));
    return count;
}

bool finite(double value) {
    return std::isfinite(value);
}
bool finite(std::complex<double> value) {
    return std::isfinite(value.real()) && std::isfinite(value.imag());
}

bool default_keywords(PyObject* threads, PyObject* return_radii, PyObject* multiplicity, PyObject* rtol) {
    if (threads != Py_None) {
        if (!PyLong_CheckExact(threads)) return false;
        int overflow = 0;
        const long long count = PyLong_AsLongLongAndOverflow(threads, &overflow);
        if (overflow < 0 || (overflow == 0 && count < 1)) return false;
    }
    if (return_radii != Py_True && return_radii != Py_False) return false;
    if (rtol != Py_None || !PyUnicode_CheckExact(multiplicity)) return false;
    return PyUnicode_CompareWithASCIIString(multiplicity, "numerical") == 0;
}

template <typename T>
nb::object numpy_vector(std::unique_ptr<T[]> values, std::size_t count) {
    nb::capsule owner(values.get(), [](void* p) noexcept { delete[] static_cast<T*>(p); });
    T* data = values.release();
    return nb::ndarray<nb::numpy, T, nb::shape<-1>>(data, {count}, owner).cast();
}

template <typename T>
nb::object solve(const T* c, Py_ssize_t count, bool with_radii) {
    if (count < 1 || count > INT_MAX) return nb::none();
    for (Py_ssize_t k = 0; k < count; ++k)
        if (!finite(c[k])) return nb::none();

    // Unpadded, as numpy.roots: exact-zero leading coefficients do not count.
    Py_ssize_t lead = 0;
    while (lead < count && c[lead] == 0.0) ++lead;
    const std::size_t degree = lead < count ? static_cast<std::size_t>(count - lead - 1) : 0;
    if (degree >= static_cast<std::size_t>(roots::kParallelDegree)) return nb::none();
    auto roots = std::make_unique<std::complex<double>[]>(degree);
    auto radii = with_radii ? std::make_unique<double[]>(degree) : nullptr;
    if (degree > 0) {
        unlocked::run([&](const batch::StopCheck& should_stop) {
            return batch::root_row(c + lead, static_cast<int>(degree + 1), roots.get(), radii.get(), should_stop);
        });
    }
    nb::object found = numpy_vector(std::move(roots), degree);
    if (!with_radii) return found;
    return nb::make_tuple(found, numpy_vector(std::move(radii), degree));
}

// The roots (and radii) of one polynomial as quorix_array.roots gives them, or None (see the top).
nb::object roots_one(nb::handle coefficients, nb::handle threads, nb::handle return_radii, nb::handle multiplicity,
                     nb::handle rtol) {
    if (!default_keywords(threads.ptr(), return_radii.ptr(), multiplicity.ptr(), rtol.ptr())) return nb::none();
    const bool with_radii = return_radii.ptr() == Py_True;
    PyObject* given = coefficients.ptr();
    if (PyList_CheckExact(given)) {
        const Py_ssize_t count = PyList_GET_SIZE(given);
        {
            Coefficients<double> real;
            if (read_list(given, real.make(count))) return solve(real.data, count, with_radii);
        }
        Coefficients<std::complex<double>> complex;
        if (read_list(given, complex.make(count))) return solve(complex.data, count, with_radii);
        return nb::none();
    }
    if (Py_TYPE(given) != ndarray_type()) return nb::none();
    {
        Coefficients<double> real;
        const Py_ssize_t count = read_array(given, real);
        if (count >= 0) return solve(real.data, count, with_radii);
    }
    Coefficients<std::complex<double>> complex;
    return solve(complex.data, read_array(given, complex), with_radii);
}

}  // namespace

void define(nb::module_& m) {
    m.def("roots_one", &roots_one, nb::arg("coefficients").none(), nb::arg("threads").none(),
          nb::arg("return_radii").none(), nb::arg("multiplicity").none(), nb::arg("rtol").none(),
          "quorix_array.roots of one polynomial given as a list of floats (or complex numbers) or a 1-D float64 "
          "(or complex128) ndarray with the default multiplicity and rtol; None for any other input, which the Python "
          "layer then takes.");
}

}  // namespace one_call
