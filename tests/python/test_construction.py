"""Building a PolySolver from a list, and what the binding refuses."""
import copy

import pytest

import quorix
from support import ArgumentError

PolySolver = quorix.PolySolver


class ListSubclass(list):
    pass


class HugeList(list):
    def __len__(self):
        return 2**31


def test_ints_floats_and_list_subclasses_build_the_same_polynomial():
    expected = [PolySolver([1, -3, 2]).at(x) for x in (3.0, 1.0, 0.0, 1.5)]
    for coefficients in ([1.0, -3.0, 2.0], ListSubclass([1, -3, 2]), [True, -3, 2]):
        assert [PolySolver(coefficients).at(x) for x in (3.0, 1.0, 0.0, 1.5)] == expected
    assert expected == [2.0, 0.0, 2.0, -0.25]


@pytest.mark.parametrize(
    "args, kwargs",
    [(((1, -3, 2),), {}), ((), {}), (([1], [2]), {}), ((), {"coefficients": [1, 2]})],
    ids=["tuple", "no-argument", "two-lists", "keyword"],
)
def test_constructor_refuses_anything_but_one_list(args, kwargs):
    with pytest.raises(ArgumentError):
        PolySolver(*args, **kwargs)


def test_non_numeric_element_gives_the_conversion_error_and_no_object():
    solver = None
    with pytest.raises(TypeError) as raised:
        solver = PolySolver([1.0, "a"])
    assert not isinstance(raised.value, ArgumentError)
    assert solver is None


def test_empty_list_is_a_solver_whose_value_is_the_empty_sum():
    assert PolySolver([]).at(2.0) == 0.0


def test_length_beyond_a_32_bit_count_is_refused_before_allocation():
    with pytest.raises(OverflowError, match="at most 2147483647"):
        PolySolver(HugeList([1, 2]))


def test_solvers_cannot_be_copied():
    solver = PolySolver([1, 2])
    with pytest.raises(RuntimeError):
        copy.copy(solver)
