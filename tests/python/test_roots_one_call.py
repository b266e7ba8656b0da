"""quorix_array.roots of one polynomial given as a list of floats (or complex numbers) or a float64 (or complex128)
array: checked and solved in C++
(_core.roots_one), with the very results of the checked path, and every other input left to the Python
layer, whose checks and messages stay the only ones."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import quorix_array
from quorix_array import _core
from quorix_testing.bad_input import BAD_COEFFICIENTS, IDS

DEFAULTS = {"threads": None, "return_radii": False, "multiplicity": "numerical", "rtol": None}


def one_call(coefficients, **keywords):
    """What the C++ entry gives (None: not taken)."""
    return _core.roots_one(coefficients, **{**DEFAULTS, **keywords})


def checked_path(coefficients, return_radii):
    """The same polynomial as a 2-D array of one row, which the Python layer checks and the batch solves."""
    given = np.asarray(coefficients)
    row = np.array(given, dtype=np.complex128 if given.dtype.kind == "c" else np.float64)[None, :]
    found, radii = quorix_array.roots(row, threads=1, return_radii=True)
    degree = int(np.count_nonzero(~np.isnan(found[0])))
    return (found[0, :degree], radii[0, :degree]) if return_radii else found[0, :degree]


rng = np.random.default_rng(7)
strided = rng.standard_normal(13)[::2]
read_only = rng.standard_normal(6)
read_only.flags.writeable = False
TAKEN = {
    "list of floats": [1.0, -3.0, 2.0],
    "list of ints": [1, -6, 11, -6],
    "ints up to 2**53": [2**53, -(2**53), 3.5],
    "ndarray": rng.standard_normal(9),
    "strided ndarray": strided,
    "read-only ndarray": read_only,
    "leading zeros": [0.0, 0.0, 1.0, 0.0, -2.0],
    "zero roots": np.array([1.0, 2.0, 0.0, 0.0]),
    "constant": [5.0],
    "zero polynomial": np.zeros(3),
    "degree 100 (fresh workspace)": rng.standard_normal(101),
    "(x-1)^4": [1.0, -4.0, 6.0, -4.0, 1.0],
    "wide exponents": [1e-300, 1e300, 1.0],
    "complex list": [1j, 2.0 - 1j, 3, -0.5 + 2j],
    "complex list, leading zeros": [0j, 0.0, 0, 1 + 1j, -2.0],
    "complex ndarray": rng.standard_normal(8) + 1j * rng.standard_normal(8),
    "strided complex ndarray": (rng.standard_normal(13) + 1j * rng.standard_normal(13))[::3],
    "complex degree 100 (fresh workspace)": rng.standard_normal(101) + 1j * rng.standard_normal(101),
    "complex zero roots": np.array([1j, 2.0, 0.0, 0.0]),
    "(x-i)^3 (x-2-i)": np.poly([1j, 1j, 1j, 2 + 1j]),
    "complex, imaginary parts zero": [1 + 0j, -6.0, 11.0, -6 + 0j],
    "complex, imaginary parts -0.0": np.array([1.0, -3.0, 2.0]) + complex(0.0, -0.0),
    "complex zero polynomial": np.zeros(3, dtype=np.complex128),
}


@pytest.mark.parametrize("return_radii", [False, True], ids=["roots", "with radii"])
@pytest.mark.parametrize("coefficients", TAKEN.values(), ids=TAKEN.keys())
def test_taken_inputs_give_the_bits_of_the_checked_path(coefficients, return_radii):
    fast = one_call(coefficients, return_radii=return_radii)
    assert fast is not None
    expected = checked_path(coefficients, return_radii)
    for got, want in zip(fast, expected) if return_radii else [(fast, expected)]:
        assert got.dtype == want.dtype and got.shape == want.shape
        assert got.tobytes() == want.tobytes()


# A complex row whose imaginary parts are all zero (+0.0 or -0.0) is the real row: the real row's bits.
@pytest.mark.parametrize(
    "row",
    [np.array([1.0, -4.0, 6.0, -4.0, 1.0]), np.array([2.0, 0.5, -7.0, 3.0]), rng.standard_normal(30)],
    ids=["(x-1)^4", "cubic", "degree 29"],
)
@pytest.mark.parametrize("imaginary", [0.0, -0.0], ids=["+0.0", "-0.0"])
def test_complex_rows_with_zero_imaginary_parts_give_the_real_rows_bits(row, imaginary):
    real_found, real_radii = one_call(row, return_radii=True)
    as_array = row + complex(0.0, imaginary)
    as_list = [complex(value, imaginary) for value in row]
    for given in (as_array, as_list):
        found, radii = one_call(given, return_radii=True)
        assert found.tobytes() == real_found.tobytes() and radii.tobytes() == real_radii.tobytes()


def test_the_caller_may_change_its_list_or_array_afterwards():
    row = np.array([1.0, -3.0, 2.0])
    found = quorix_array.roots(row)
    row[:] = 7.0
    assert found.tolist() == [1.0, 2.0]


LEFT_TO_PYTHON = {
    "tuple": ((1.0, -3.0, 2.0), {}),
    "float32": (np.array([1.0, -3.0, 2.0], dtype=np.float32), {}),
    "big-endian": (np.array([1.0, -3.0, 2.0], dtype=">f8"), {}),
    "int array": (np.array([1, -3, 2]), {}),
    "2-D": (np.array([[1.0, -3.0, 2.0]]), {}),
    "0-D": (np.array(2.0), {}),
    "masked": (np.ma.masked_array([1.0, -3.0, 2.0], mask=[0, 1, 0]), {}),
    "empty list": ([], {}),
    "nan": ([1.0, float("nan")], {}),
    "inf in an array": (np.array([1.0, np.inf]), {}),
    "bool item": ([True, 2.0], {}),
    "numpy float item": ([np.float64(1.0), 2.0], {}),
    "int beyond 2**53": ([2**53 + 1, 1.0], {}),
    "nested": ([[1.0, 2.0]], {}),
    "threads=0": ([1.0, 2.0], {"threads": 0}),
    "threads=True": ([1.0, 2.0], {"threads": True}),
    "threads numpy int": ([1.0, 2.0], {"threads": np.int64(2)}),
    "return_radii=1": ([1.0, 2.0], {"return_radii": 1}),
    "complex64": (np.array([1.0, 1j, 2.0], dtype=np.complex64), {}),
    "big-endian complex": (np.array([1.0, 1j, 2.0], dtype=">c16"), {}),
    "complex 2-D": (np.array([[1.0, 1j, 2.0]]), {}),
    "complex nan": ([1.0, complex(2.0, float("nan"))], {}),
    "complex inf in an array": (np.array([1.0, complex(np.inf, 1.0)]), {}),
    "numpy complex item": ([np.complex128(1j), 2.0], {}),
    "complex subclass item": ([type("Sub", (complex,), {})(1j), 2.0], {}),
    "complex and a big int": ([1j, 2**53 + 1], {}),
    "complex, exact mode": ([1j, 2.0], {"multiplicity": "exact"}),
    "exact mode": ([1.0, 2.0], {"multiplicity": "exact"}),
    "rtol": ([1.0, 2.0], {"rtol": 1e-10}),
}


@pytest.mark.parametrize("coefficients, keywords", LEFT_TO_PYTHON.values(), ids=LEFT_TO_PYTHON.keys())
def test_other_inputs_are_left_to_the_python_layer(coefficients, keywords):
    assert one_call(coefficients, **keywords) is None


def test_large_thread_counts_are_taken():
    assert one_call([1.0, 2.0], threads=2**80).tolist() == [-2.0]


# The errors of one polynomial come from the Python layer's checks alone, whatever the fast path saw.
@pytest.mark.parametrize(
    "coefficients, error, message",
    [case for case, name in zip(BAD_COEFFICIENTS, IDS) if np.ndim(case[0]) <= 1],
    ids=[name for case, name in zip(BAD_COEFFICIENTS, IDS) if np.ndim(case[0]) <= 1],
)
def test_bad_single_polynomials_raise_the_validators_errors(coefficients, error, message):
    assert one_call(coefficients) is None
    with pytest.raises(error, match=message):
        quorix_array.roots(coefficients)


# Each thread solves on a workspace of its own: calls from several Python threads at once, of degrees that grow
# and shrink (some beyond the kept workspace's), real and complex rows on the same kept workspaces, give the bits
# of one thread's calls.
@pytest.mark.threaded
def test_calls_from_many_threads_at_once_give_the_bits_of_one():
    generator = np.random.default_rng(11)
    polynomials = [generator.standard_normal(degree + 1) for degree in [2, 9, 30, 4, 80, 6, 1, 17] * 6]
    polynomials[1::2] = [p + 1j * generator.standard_normal(p.size) for p in polynomials[1::2]]
    alone = [quorix_array.roots(p, return_radii=True) for p in polynomials]

    def solve_all(offset):
        return [
            quorix_array.roots(polynomials[(k + offset) % len(polynomials)], return_radii=True)
            for k in range(len(polynomials))
        ]

    with ThreadPoolExecutor(6) as pool:
        for offset, results in enumerate(pool.map(solve_all, range(6))):
            for k, (found, radii) in enumerate(results):
                want_found, want_radii = alone[(k + offset) % len(polynomials)]
                assert found.tobytes() == want_found.tobytes() and radii.tobytes() == want_radii.tobytes()
