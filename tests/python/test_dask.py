"""quorix_array.dask on a local cluster of two worker processes: the same bits as a direct call, blocked as
the input, with bad input named; and the install hint when dask is missing."""

import logging
import re
import subprocess
import sys

import numpy as np
import pytest

import quorix_array

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")
import quorix_array.dask  # noqa: E402  (needs dask)

# Random rows of degree 6 with some of lower degree (leading zeros), split along the rows and the columns.
ROWS = np.random.default_rng(13).standard_normal((3000, 7))
ROWS[::7, :2] = 0.0
CHUNKS = ((1000, 1000, 600, 400), (4, 3))


@pytest.fixture(scope="module")
def client():
    # The workers' own report of the task that fails on purpose would only be noise here.
    with distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None, silence_logs=logging.CRITICAL
    ) as cluster:
        with distributed.Client(cluster) as connected:
            yield connected


def same_bits(a, b):
    return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()


@pytest.mark.parametrize("refine, reverse", [(False, False), (True, True)])
def test_poly_solve_on_the_cluster_is_the_direct_call(client, refine, reverse):
    roots, counts = quorix_array.dask.poly_solve(da.from_array(ROWS, chunks=CHUNKS), refine, reverse)
    assert (roots.dtype, counts.dtype) == (np.complex128, np.int64)
    assert roots.chunks == (CHUNKS[0], (6,)) and counts.chunks == (CHUNKS[0],)
    got_roots, got_counts = client.compute([roots, counts], sync=True)
    want_roots, want_counts = quorix_array.poly_solve(ROWS, refine, reverse)
    assert same_bits(got_roots, want_roots) and same_bits(got_counts, want_counts)


def test_roots_on_the_cluster_is_the_direct_call(client):
    darray = da.from_array(ROWS, chunks=CHUNKS)
    roots, radii = quorix_array.dask.roots(darray, return_radii=True)
    assert (roots.dtype, radii.dtype) == (np.complex128, np.float64)
    assert roots.chunks == radii.chunks == (CHUNKS[0], (6,))
    got_roots, got_radii, alone = client.compute([roots, radii, quorix_array.dask.roots(darray)], sync=True)
    want_roots, want_radii = quorix_array.roots(ROWS, return_radii=True)
    assert same_bits(got_roots, want_roots) and same_bits(got_radii, want_radii) and same_bits(alone, want_roots)


def test_roots_passes_the_multiplicity_options_on(client):
    rows = np.array([[0, 1, -1, 1 / 3, -1 / 27], [1, -4, 6, -4, 1 + 2**-52]] * 3)
    darray = da.from_array(rows, chunks=(2, 5))
    for keywords in ({"multiplicity": "exact"}, {"rtol": 1e-14}):
        got = client.compute(quorix_array.dask.roots(darray, **keywords), sync=True)
        assert same_bits(got, quorix_array.roots(rows, **keywords))
    with pytest.raises(ValueError, match="^multiplicity must be 'numerical' or 'exact'; got 'none'$"):
        quorix_array.dask.roots(darray, multiplicity="none")  # refused before any block runs


def selected(darray):
    """The rows whose leading coefficient is positive: blocks whose lengths dask knows only once computed."""
    chosen = darray[darray[:, 0] > 0]
    assert all(np.isnan(length) for length in chosen.chunks[0])
    return chosen


def test_rows_of_unknown_block_lengths_are_the_direct_call(client):
    darray = selected(da.from_array(ROWS, chunks=CHUNKS))
    (roots, radii), (solved, counts) = (
        quorix_array.dask.roots(darray, return_radii=True),
        quorix_array.dask.poly_solve(darray),
    )
    got = client.compute([roots, radii, solved, counts], sync=True)
    want = quorix_array.roots(ROWS[ROWS[:, 0] > 0], return_radii=True) + quorix_array.poly_solve(ROWS[ROWS[:, 0] > 0])
    assert all(same_bits(a, b) for a, b in zip(got, want))


@pytest.mark.parametrize("unknown_lengths", [False, True], ids=["known block lengths", "unknown block lengths"])
@pytest.mark.parametrize(
    "bad, message",
    [(np.inf, "darray must be finite; got inf"), (np.longdouble("1e400"), "darray must fit in float64; got 1e+400")],
    ids=["inf", "beyond float64"],
)
def test_a_bad_coefficient_is_named_by_its_row(client, unknown_lengths, bad, message):
    rows = ROWS.astype(np.longdouble)
    row = 2345 + int(np.flatnonzero(ROWS[2345:, 0] > 0)[0])  # a row that the selection keeps
    rows[row, 3] = bad
    darray = da.from_array(rows, chunks=CHUNKS)
    if unknown_lengths:
        darray = selected(darray)
        row = int((ROWS[:row, 0] > 0).sum())  # its number among the rows selected
    _, counts = quorix_array.dask.poly_solve(darray)
    with pytest.raises(ValueError, match=f"^{re.escape(message)} in row {row}"):
        client.compute(counts, sync=True)


@pytest.mark.parametrize(
    "darray, keywords, error, message",
    [
        (da.ones((4, 3), dtype="U1"), {}, TypeError, "darray must be real"),
        (da.ones((4,)), {}, ValueError, r"darray must be 2-D, one polynomial a row; got shape \(4,\)"),
        (
            da.ones((2, 4, 3)),
            {},
            ValueError,
            r"darray must be 2-D, one polynomial a row; got shape \(2, 4, 3\): a stack "
            r"is not taken here, pass darray\.reshape\(-1, 3\) and reshape the results$",
        ),
        (da.ones((4, 0)), {}, ValueError, "darray must have at least one column"),
        (da.ones((4, 3)), {"threads": 0}, ValueError, "threads must be at least 1"),
        (
            da.ma.masked_greater(da.ones((4, 3)), 0.5),
            {},
            TypeError,
            r"darray is a dask array of masked arrays, whose mask would be ignored: pass dask\.array\.ma\.filled\(darray, ",
        ),
        (np.ma.array(np.ones((4, 3))), {}, TypeError, r"darray is a masked array.* darray\.filled\(value\)"),
    ],
    ids=["string", "1-d", "stack", "no-column", "threads", "dask masked", "numpy masked"],
)
@pytest.mark.parametrize("function", ["poly_solve", "roots"])
def test_bad_arguments_are_refused_before_any_work(function, darray, keywords, error, message):
    with pytest.raises(error, match=message):
        getattr(quorix_array.dask, function)(darray, **keywords)


def test_poly_solve_refuses_complex_rows_and_names_roots():
    with pytest.raises(TypeError, match=r"^darray must be real numbers .* not dtype complex64: poly_solve .* roots is"):
        quorix_array.dask.poly_solve(da.ones((4, 3), dtype=np.complex64))


COMPLEX_ROWS = ROWS[:, ::-1] + 1j * np.random.default_rng(17).standard_normal(ROWS.shape)
COMPLEX_ROWS[::5] = ROWS[::5]  # rows with imaginary parts +0, which roots solves as the real rows


@pytest.mark.parametrize("dtype", [np.complex128, np.complex64])
def test_roots_of_complex_rows_on_the_cluster_is_the_direct_call(client, dtype):
    rows = COMPLEX_ROWS.astype(dtype)
    darray = da.from_array(rows, chunks=CHUNKS)
    roots, radii = quorix_array.dask.roots(darray, return_radii=True)
    assert (roots.dtype, radii.dtype) == (np.complex128, np.float64)
    assert roots.chunks == radii.chunks == (CHUNKS[0], (6,))
    got_roots, got_radii = client.compute([roots, radii], sync=True)
    want_roots, want_radii = quorix_array.roots(rows, return_radii=True)
    assert same_bits(got_roots, want_roots) and same_bits(got_radii, want_radii)
    # A bad complex coefficient is named by its row, as a real one is.
    rows[2500, 1] = complex(1, np.inf)
    with pytest.raises(ValueError, match=r"^darray must be finite; got .*inf.* in row 2500"):
        client.compute(quorix_array.dask.roots(da.from_array(rows, chunks=CHUNKS)), sync=True)


POINTS = np.random.default_rng(19).standard_normal(len(ROWS))


@pytest.mark.parametrize(
    "coefficients, points",
    [
        (ROWS, POINTS),
        (ROWS, da.from_array(POINTS, chunks=700)),  # blocked otherwise than the rows
        (ROWS, 1.5),
        (ROWS, da.from_array(np.float64(-2.5))),
        (ROWS, POINTS + 1j * POINTS[::-1]),
        (ROWS, 1j),
        (COMPLEX_ROWS, POINTS),
        (COMPLEX_ROWS.astype(np.complex64), np.float32(-0.75)),
    ],
    ids=[
        "real",
        "dask points",
        "one point",
        "one dask point",
        "complex points",
        "one complex point",
        "complex rows",
        "complex64",
    ],
)
def test_at_on_the_cluster_is_the_direct_call(client, coefficients, points):
    values = quorix_array.dask.at(da.from_array(coefficients, chunks=CHUNKS), points)
    want = quorix_array.at(coefficients, points.compute() if isinstance(points, da.Array) else points)
    assert values.dtype == want.dtype and values.chunks == (CHUNKS[0],)
    assert same_bits(client.compute(values, sync=True), want)


def test_at_on_rows_of_unknown_block_lengths_names_a_bad_row(client):
    darray = selected(da.from_array(ROWS, chunks=CHUNKS))
    chosen = ROWS[ROWS[:, 0] > 0]
    assert same_bits(client.compute(quorix_array.dask.at(darray, 2.0), sync=True), quorix_array.at(chosen, 2.0))
    rows = ROWS.copy()
    rows[2999, 0] = 1.0  # kept by the selection
    rows[2999, 4] = np.nan
    row = int((ROWS[:2999, 0] > 0).sum())  # its number among the rows selected
    with pytest.raises(ValueError, match=f"^darray must be finite; got nan in row {row}$"):
        client.compute(quorix_array.dask.at(selected(da.from_array(rows, chunks=CHUNKS)), 2.0), sync=True)


@pytest.mark.parametrize(
    "points, error, message",
    [
        (
            np.ones(5),
            ValueError,
            r"^x must be a scalar or of shape \(3000,\), one point a row of darray; got shape \(5,\)$",
        ),
        (np.ones((3000, 1)), ValueError, r"^x must be a scalar or of shape \(3000,\)"),
        (np.array(["a"] * 3000), TypeError, "^x must be real or complex numbers"),
        (np.ma.array(np.ones(3000)), TypeError, "^x is a masked array"),
    ],
    ids=["wrong length", "2-d", "strings", "masked"],
)
def test_at_refuses_bad_points_at_once(points, error, message):
    with pytest.raises(error, match=message):
        quorix_array.dask.at(da.from_array(ROWS, chunks=CHUNKS), points)


@pytest.mark.parametrize(
    "function, keywords",
    [("poly_solve", {"refine": "False"}), ("poly_solve", {"reverse": 2}), ("roots", {"return_radii": "no"})],
    ids=["refine 'False'", "reverse 2", "return_radii 'no'"],
)
def test_a_flag_that_is_not_a_bool_is_refused_at_once(function, keywords):
    name, value = next(iter(keywords.items()))
    with pytest.raises(
        TypeError,
        match=rf"^{name} must be a bool \(True or False, or the integer 0 or 1\), not "
        rf"{type(value).__name__} {re.escape(repr(value))}$",
    ):
        getattr(quorix_array.dask, function)(da.ones((4, 3)), **keywords)


def test_without_dask_the_import_says_what_to_install():
    probe = (
        "import sys\nsys.modules['dask'] = None\n"  # as if dask were not installed
        "try:\n    import quorix_array.dask\nexcept ImportError as error:\n    print(error)\n"
    )
    done = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, cwd="/")
    assert "quorix_array.dask needs dask, which is not installed: pip install 'quorix[dask]'" in done.stdout, (
        done.stderr
    )
