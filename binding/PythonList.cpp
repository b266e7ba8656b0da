// The members of PolySolver that take a Python list: the constructor reads the coefficients from one, and
// poly_solve appends the roots to one. Everything else of the class lives in the core, free of Python.
#include <climits>
#include <utility>

#include <boost/python.hpp>

#include "quorix_oo_1.hpp"

namespace {

int checked_length(const boost::python::list& coefficients) {
    const Py_ssize_t length = boost::python::len(coefficients);
    if (length > INT_MAX) {
        PyErr_SetString(PyExc_OverflowError, "PolySolver: a coefficient list may hold at most 2147483647 elements");
        boost::python::throw_error_already_set();
    }
    return static_cast<int>(length);
}

}  // namespace

// The delegated constructor has finished by the time an element is converted, so a failed conversion runs
// the destructor, which releases the array.
PolySolver::PolySolver(boost::python::list coefficients) : PolySolver(checked_length(coefficients)) {
    for (int i = 0; i <= poly.degree; ++i) {
        const double value = boost::python::extract<double>(coefficients[i]);
        poly.coeffs[i] = Complex(value, 0.0L);
    }
}

// Boost.Python would give the object a second holder for a second __init__ and keep the first until the
// object dies; the polynomial is replaced instead, and the old one released. The new one is read first, so a
// bad element leaves the object as it was.
void PolySolver::replace_coefficients(boost::python::list coefficients) {
    PolySolver replacement(coefficients);
    std::swap(poly, replacement.poly);
}

// The chain is released before the first append, so a list whose append solves this object again is safe.
int PolySolver::poly_solve(bool refine, bool reverse, boost::python::list roots_out) {
    std::vector<Complex> roots;
    const int found = find_roots(refine, reverse, roots);
    for (const Complex& root : roots) roots_out.append(root);
    return found;
}
