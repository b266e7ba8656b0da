// The module entry and the registration of PolySolver; all numerics live in solver/.
#include <boost/python.hpp>

#include "quorix_oo_1.hpp"

BOOST_PYTHON_MODULE(quorix) {
    using namespace boost::python;
    class_<PolySolver, boost::noncopyable>("PolySolver", init<list>())
        .def("poly_solve", &PolySolver::poly_solve)
        .def("at", &PolySolver::at);
}
