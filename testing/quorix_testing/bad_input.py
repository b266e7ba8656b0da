"""Coefficients that every function of quorix_array must refuse, each with the error it raises and a pattern
of its message (the argument named and what was expected); IDS names the rows. Shared by the tests of
poly_solve and at and by those of roots."""
import numpy as np

NAN_IN_ROW_2 = [[1.0, 2.0], [3.0, 4.0], [5.0, np.nan], [np.inf, 1.0]]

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
    (np.array([[1, 2], [np.finfo(np.longdouble).max, 1]], dtype=np.longdouble), ValueError,
     "coefficients must be finite; got inf in row 1$"),
]
IDS = ["complex", "object array", "None element", "huge int", "strings", "datetime", "structured", "0-d", "3-d",
       "empty list", "no columns", "no rows nor columns", "nan", "-inf", "nan in row 2", "overflow to float64"]
