"""What quorix_array's functions do with inputs they should not get: one row per input, each a clear error
whose message names the argument and what was expected, raised before any work starts."""

import os
import re

import numpy as np
import pytest

import quorix_array
from quorix_testing.bad_input import BAD_COEFFICIENTS, GOOD, IDS, NAN_IN_ROW_2
from sanitizer import under_address_sanitizer


def solve(coefficients):
    return quorix_array.poly_solve(coefficients)


def evaluate(coefficients):
    return quorix_array.at(coefficients, 0.0)


def find_all(coefficients):
    return quorix_array.roots(coefficients)


# Warnings are errors here: a refusal says it all, with no warning of numpy's cast beside it.
@pytest.mark.filterwarnings("error")
@pytest.mark.parametrize("function", [solve, evaluate, find_all], ids=["poly_solve", "at", "roots"])
@pytest.mark.parametrize("coefficients, error, message", BAD_COEFFICIENTS, ids=IDS)
def test_bad_coefficients(function, coefficients, error, message):
    with pytest.raises(error, match=message):
        function(coefficients)


@pytest.mark.parametrize(
    "function, message",
    [
        (
            solve,
            r"^coefficients must be real numbers \(a bool, integer or floating-point dtype\), not dtype "
            r"complex(64|128): poly_solve runs quorix's search, which is for real coefficients; roots is the "
            r"function meant for complex ones",
        ),
    ],
    ids=["poly_solve"],
)
@pytest.mark.parametrize(
    "coefficients",
    [
        [1 + 2j, 3],
        np.ones((2, 2, 3), dtype=np.complex64),
        np.poly1d([1j, 1]),
        memoryview(np.ones((2, 3), dtype=np.complex128)),
    ],
    ids=["complex list", "complex64 stack", "complex poly1d", "memoryview of complex"],
)
def test_complex_coefficients_are_refused_by_the_real_search(function, coefficients, message):
    with pytest.raises(TypeError, match=message):
        function(coefficients)


@pytest.mark.parametrize(
    "threads, error, message",
    [
        (0, ValueError, "threads must be at least 1; got 0"),
        (-3, ValueError, "threads must be at least 1; got -3"),
        (2.0, TypeError, "threads must be None or an int, not float"),
        ("4", TypeError, "threads must be None or an int, not str"),
        (True, TypeError, "threads must be None or an int, not bool"),
        (np.bool_(True), TypeError, "threads must be None or an int, not bool"),
    ],
    ids=["zero", "negative", "float", "str", "bool", "numpy bool"],
)
def test_bad_threads(threads, error, message):
    with pytest.raises(error, match=f"^{re.escape(message)}$"):
        quorix_array.poly_solve(GOOD, threads=threads)


FLAGS = [
    (quorix_array.poly_solve, "refine"),
    (quorix_array.poly_solve, "reverse"),
    (quorix_array.roots, "return_radii"),
]
FLAG_IDS = ["refine", "reverse", "return_radii"]


@pytest.mark.parametrize("function, flag", FLAGS, ids=FLAG_IDS)
@pytest.mark.parametrize(
    "value, shown",
    [
        ("False", "str 'False'"),
        ("no", "str 'no'"),
        (2, "int 2"),
        (-1, "int -1"),
        (1.0, "float 1.0"),
        (None, "NoneType None"),
        ([True], "list [True]"),
        (np.int64(2), "int64 np.int64(2)"),
    ],
    ids=["'False'", "'no'", "2", "-1", "1.0", "None", "[True]", "int64 2"],
)
def test_a_flag_that_is_not_a_bool_is_refused(function, flag, value, shown):
    with pytest.raises(
        TypeError, match=f"^{flag} must be a bool \\(True or False, or the integer 0 or 1\\), not {re.escape(shown)}$"
    ):
        function(GOOD, **{flag: value})


@pytest.mark.parametrize("function, flag", FLAGS, ids=FLAG_IDS)
@pytest.mark.parametrize(
    "value",
    [True, False, np.True_, np.False_, 0, 1, np.int8(1), np.uint64(0)],
    ids=["True", "False", "numpy True", "numpy False", "0", "1", "int8 1", "uint64 0"],
)
def test_a_flag_takes_bools_and_zero_or_one(function, flag, value):
    # Roots of different moduli, so that a reverse taken the wrong way round shows in their order (and a
    # return_radii in the type of the result).
    rows = [[1.0, -3.0, 2.0], [1.0, 0.0, -4.0]]
    results = function(rows, **{flag: value})
    expected = function(rows, **{flag: bool(value)})
    assert type(results) is type(expected) and len(results) == len(expected)
    for got, want in zip(results, expected):
        np.testing.assert_array_equal(got, want)


@pytest.mark.parametrize(
    "coefficients, x, error, message",
    [
        (
            GOOD,
            [1.0, 2.0, 3.0],
            ValueError,
            r"^x must broadcast against the stack shape \(2,\) of coefficients of "
            r"shape \(2, 3\) \(one point a polynomial, as numpy broadcasts\); got "
            r"shape \(3,\)$",
        ),
        (GOOD, [[1.0, 2.0, 3.0]], ValueError, r"x must broadcast .*; got shape \(1, 3\)$"),
        (
            np.ones((2, 3, 4)),
            np.ones(2),
            ValueError,
            r"x must broadcast against the stack shape \(2, 3\) of "
            r"coefficients of shape \(2, 3, 4\).*; got shape \(2,\)$",
        ),
        (
            GOOD[0],
            [None],
            TypeError,
            r"x must be real or complex numbers \(a bool, integer, floating-point or "
            r"complex dtype\), not dtype object",
        ),
        (GOOD[0], ["1"], TypeError, "x must be real or complex numbers .* not dtype <U1"),
        (GOOD[0], np.ma.array([1.0, 2.0], mask=[0, 1]), TypeError, r"x is a masked array.* x\.filled\(value\)"),
    ],
    ids=[
        "three points for two rows",
        "(1, 3) points for two rows",
        "stack (2, 3) with points (2,)",
        "object",
        "strings",
        "masked",
    ],
)
def test_bad_points(coefficients, x, error, message):
    with pytest.raises(error, match=message):
        quorix_array.at(coefficients, x)


def test_arguments_by_position_and_name():
    with pytest.raises(TypeError, match="positional"):
        quorix_array.poly_solve(GOOD, False, False, 2)  # threads is keyword-only
    with pytest.raises(TypeError, match="unexpected keyword"):
        quorix_array.poly_solve(GOOD, thread=2)
    with pytest.raises(TypeError, match="missing"):
        quorix_array.at(GOOD)


# AddressSanitizer ends the process on an oversized allocation unless told allocator_may_return_null=1.
@pytest.mark.skipif(
    under_address_sanitizer() and "allocator_may_return_null=1" not in os.environ.get("ASAN_OPTIONS", ""),
    reason="AddressSanitizer aborts on an oversized allocation instead of failing it",
)
def test_memory_error_when_the_copy_cannot_be_allocated():
    # A broadcast view costs nothing; its copy (2**46 doubles) cannot fit in any address space.
    rows = np.broadcast_to(np.zeros(1), (2**36, 2**10))
    with pytest.raises(MemoryError):
        quorix_array.poly_solve(rows)


def test_a_refused_call_leaves_the_module_working():
    with pytest.raises(ValueError):
        quorix_array.poly_solve(NAN_IN_ROW_2)
    roots, counts = quorix_array.poly_solve(GOOD)
    assert counts.tolist() == [2, 2]
