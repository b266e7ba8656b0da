"""Coefficients that every function of quorix_array must refuse, each with the error it raises and a pattern
of its message (the argument named and what was expected); IDS names the rows. Shared by the tests of
poly_solve and at and by those of roots."""
import numpy as np

NAN_IN_ROW_2 = [[1.0, 2.0], [3.0, 4.0], [5.0, np.nan], [np.inf, 1.0]]

GOOD = [[1.0, 0.0, -1.0], [1.0, 2.0, 1.0]]

BAD_COEFFICIENTS = [
    ([1 + 2j, 3], TypeError, "coefficients must be real numbers .* not dtype complex128"),
    (np.array([1, 2], dtype=object), TypeError, "coefficients must be real numbers .* not dtype object"),
    ([1, None, 2], TypeError, "coefficients must be real numbers .* not dtype object"),
    ([10**400, 1], TypeError, "coefficients must be real numbers .* not dtype object"),
    (["1", "2"], TypeError, "coefficients must be real numbers .* not dtype <U1"),
    (np.array(["2024-01-01"], dtype="datetime64[D]"), TypeError, "not dtype datetime64"),
    (np.zeros(2, dtype=[("a", float)]), TypeError, "not dtype"),
    (3.0, ValueError, r"coefficients must be 1-D .* or 2-D .*, not 0-D \(shape \(\)\)"),
    (np.zeros((2, 2, 2)), ValueError, r"coefficients must be 1-D .* not 3-D \(shape \(2, 2, 2\)\)"),
    ([], ValueError, r"coefficients must have at least one column .*; got shape \(0,\)"),
    (np.zeros((3, 0)), ValueError, r"at least one column .*; got shape \(3, 0\)"),
    (np.zeros((0, 0)), ValueError, r"at least one column .*; got shape \(0, 0\)"),
    ([1.0, np.nan, 2.0], ValueError, "coefficients must be finite; got nan$"),
    ([1.0, -np.inf], ValueError, "coefficients must be finite; got -inf$"),
    (NAN_IN_ROW_2, ValueError, "coefficients must be finite; got nan in row 2$"),
    # A finite long double beyond float64 is named as it was given, not as the infinity it would become.
    (np.array([[1, 2], [np.finfo(np.longdouble).max, 1]], dtype=np.longdouble), ValueError,
     r"coefficients must fit in float64; got 1\.18973149535723176\d*e\+4932 in row 1, beyond its largest finite "
     r"value 1\.7976931348623157e\+308$"),
    (np.array([1, np.longdouble("-1e400")], dtype=np.longdouble), ValueError,
     r"coefficients must fit in float64; got -1e\+400, beyond"),
    (np.array([[1, 2], [np.inf, 1]], dtype=np.longdouble), ValueError, "coefficients must be finite; got inf in row 1$"),
    # The mask would be ignored: the hidden values would be solved.
    (np.ma.array([1.0, 2.0, 3.0], mask=[0, 1, 0]), TypeError,
     r"coefficients is a masked array, whose mask would be ignored: pass coefficients\.filled\(value\) .*"
     r"or coefficients\.compressed\(\)"),
    (np.ma.array(GOOD), TypeError, "coefficients is a masked array"),
]
IDS = ["complex", "object array", "None element", "huge int", "strings", "datetime", "structured", "0-d", "3-d",
       "empty list", "no columns", "no rows nor columns", "nan", "-inf", "nan in row 2", "overflow to float64",
       "1e400 in one polynomial", "long double inf", "masked", "masked with nothing masked"]
