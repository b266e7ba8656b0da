"""Coefficients that every function of quorix_array must refuse, each with the error it raises and a pattern
of its message (the argument named and what was expected); IDS names the rows. Shared by the tests of
poly_solve and at and by those of roots."""

import numpy as np

NAN_IN_ROW_2 = [[1.0, 2.0], [3.0, 4.0], [5.0, np.nan], [np.inf, 1.0]]

GOOD = [[1.0, 0.0, -1.0], [1.0, 2.0, 1.0]]

# at takes complex coefficients as well: its messages say "real or complex numbers".
NOT_NUMBERS = "coefficients must be real (or complex )?numbers"
BAD_COEFFICIENTS = [
    (np.array([1, 2], dtype=object), TypeError, f"{NOT_NUMBERS} .* not dtype object"),
    ([1, None, 2], TypeError, f"{NOT_NUMBERS} .* not dtype object"),
    ([10**400, 1], TypeError, f"{NOT_NUMBERS} .* not dtype object"),
    (["1", "2"], TypeError, f"{NOT_NUMBERS} .* not dtype <U1"),
    (np.array(["2024-01-01"], dtype="datetime64[D]"), TypeError, "not dtype datetime64"),
    (np.zeros(2, dtype=[("a", float)]), TypeError, "not dtype"),
    # A list of polynomial objects is no stack of them: name what was given.
    ([np.polynomial.Polynomial([1, 2])] * 2, TypeError, f"{NOT_NUMBERS} .* not dtype object"),
    (
        3.0,
        ValueError,
        r"coefficients must be 1-D \(one polynomial\) or a stack of shape \(\.\.\., D \+ 1\), .*; got a "
        r"0-D value \(shape \(\)\)",
    ),
    ([], ValueError, r"coefficients must have at least one column .*; got shape \(0,\)"),
    (np.zeros((3, 0)), ValueError, r"at least one column .*; got shape \(3, 0\)"),
    (np.zeros((0, 0)), ValueError, r"at least one column .*; got shape \(0, 0\)"),
    (np.zeros((2, 3, 0)), ValueError, r"at least one column .*; got shape \(2, 3, 0\)"),
    ([1.0, np.nan, 2.0], ValueError, "coefficients must be finite; got nan$"),
    ([1.0, -np.inf], ValueError, "coefficients must be finite; got -inf$"),
    (NAN_IN_ROW_2, ValueError, "coefficients must be finite; got nan in row 2$"),
    # In a stack of more than one axis a row is named by its index.
    (np.array(NAN_IN_ROW_2 * 3).reshape(3, 4, 2), ValueError, r"coefficients must be finite; got nan in row \(0, 2\)$"),
    (np.polynomial.Chebyshev([1.0, np.inf]), ValueError, "coefficients must be finite; got"),
    # A finite long double beyond float64 is named as it was given, not as the infinity it would become.
    (
        np.array([[1, 2], [np.finfo(np.longdouble).max, 1]], dtype=np.longdouble),
        ValueError,
        r"coefficients must fit in float64; got 1\.18973149535723176\d*e\+4932 in row 1, beyond its largest finite "
        r"value 1\.7976931348623157e\+308$",
    ),
    (
        np.array([1, np.longdouble("-1e400")], dtype=np.longdouble),
        ValueError,
        r"coefficients must fit in float64; got -1e\+400, beyond",
    ),
    (
        np.array([[1, 2], [np.inf, 1]], dtype=np.longdouble),
        ValueError,
        "coefficients must be finite; got inf in row 1$",
    ),
    # The mask would be ignored: the hidden values would be solved.
    (
        np.ma.array([1.0, 2.0, 3.0], mask=[0, 1, 0]),
        TypeError,
        r"coefficients is a masked array, whose mask would be ignored: pass coefficients\.filled\(value\) .*"
        r"or coefficients\.compressed\(\)",
    ),
    (np.ma.array(GOOD), TypeError, "coefficients is a masked array"),
]
IDS = [
    "object array",
    "None element",
    "huge int",
    "strings",
    "datetime",
    "structured",
    "list of Polynomials",
    "0-d",
    "empty list",
    "no columns",
    "no rows nor columns",
    "stack of no columns",
    "nan",
    "-inf",
    "nan in row 2",
    "nan in row (0, 2) of a stack",
    "inf in a Chebyshev",
    "overflow to float64",
    "1e400 in one polynomial",
    "long double inf",
    "masked",
    "masked with nothing masked",
]
