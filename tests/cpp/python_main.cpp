// GoogleTest entry: the solver's constructor reads a Python list, so an interpreter must be running.
#include <Python.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Py_Initialize();
    const int status = RUN_ALL_TESTS();
    // No Py_Finalize: Boost.Python does not support finalising the interpreter.
    return status;
}
