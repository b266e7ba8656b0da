// The module entry and the registration of PolySolver; all numerics live in solver/.
#include <boost/python.hpp>

#include "quorix_oo_1.hpp"

namespace {

// Boost.Python turns every std::bad_alloc into a MemoryError without a message; this one says what was asked.
void raise_memory_error(const ChainTooLarge& error) {
    PyErr_SetString(PyExc_MemoryError, error.what());
}

}  // namespace

BOOST_PYTHON_MODULE(quorix) {
    using namespace boost::python;
    register_exception_translator<ChainTooLarge>(&raise_memory_error);
    class_<PolySolver, boost::noncopyable>("PolySolver", init<list>())
        // Registered after init, so tried first: on an object already made it replaces the polynomial (an
        // object not yet made does not convert to PolySolver&, and init makes it).
        .def("__init__", &PolySolver::replace_coefficients)
        .def("poly_solve", &PolySolver::poly_solve)
        .def("at", &PolySolver::at);
}
