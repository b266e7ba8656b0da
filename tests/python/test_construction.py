"""Building a PolySolver from a list: what it reads (refusals are rows of test_bad_input.py)."""

import quorix

PolySolver = quorix.PolySolver


class ListSubclass(list):
    pass


def test_ints_floats_and_list_subclasses_build_the_same_polynomial():
    expected = [PolySolver([1, -3, 2]).at(x) for x in (3.0, 1.0, 0.0, 1.5)]
    for coefficients in ([1.0, -3.0, 2.0], ListSubclass([1, -3, 2]), [True, -3, 2]):
        assert [PolySolver(coefficients).at(x) for x in (3.0, 1.0, 0.0, 1.5)] == expected
    assert expected == [2.0, 0.0, 2.0, -0.25]


def test_empty_list_is_a_solver_whose_value_is_the_empty_sum():
    assert PolySolver([]).at(2.0) == 0.0
