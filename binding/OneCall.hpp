// quorix_array._core.roots_one: one polynomial, given the way most calls give it, solved without the Python
// layer's checks and copies (OneCall.cpp).
#pragma once

#include <nanobind/nanobind.h>

namespace one_call {

void define(nanobind::module_& m);

}  // namespace one_call
