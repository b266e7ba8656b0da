"""The command quorix-roots: one polynomial from the arguments, and files of them in every format, against
direct calls of quorix_array on the same rows, bit for bit; bad input, empty input, progress and Ctrl-C."""

import errno
import os
import pathlib
import pty
import signal
import subprocess
import sys

import mpmath
import numpy as np
import pytest

import quorix_array
from sanitizer import under_sanitizer
from quorix_array import _core, cli

SCRIPT = pathlib.Path(sys.executable).parent / "quorix-roots"

# One polynomial a line, ragged, with comments and a blank line; ROWS is what it means, left-padded by hand.
POLYNOMIALS = """\
# highest power first
1, 0, -3, 2          # (x-1)^2 (x+2)
0.5, -1e-3

4, 3, -8             # real roots that the search misses
1, 0, 0, 0, 0, -1
7
"""
ROWS = np.array(
    [
        [0, 0, 1, 0, -3, 2],
        [0, 0, 0, 0, 0.5, -1e-3],
        [0, 0, 0, 4, 3, -8],
        [1, 0, 0, 0, 0, -1],
        [0, 0, 0, 0, 0, 7],
    ]
)


def run(*args, stdin=None, cwd=None, stderr=subprocess.PIPE):
    """The installed console script, in a subprocess."""
    return subprocess.run([SCRIPT, *args], input=stdin, cwd=cwd, stdout=subprocess.PIPE, stderr=stderr)


def same_bits(a, b):
    a, b = np.asarray(a), np.asarray(b)
    return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()


def expected(rows, method="poly_solve", **flags):
    if method == "poly_solve":
        roots, counts = quorix_array.poly_solve(rows, flags.get("refine", False), flags.get("reverse", False))
        return {"roots": roots, "counts": counts}
    roots, radii = quorix_array.roots(rows, return_radii=True)
    # roots finds every root: the count is the degree once exact-zero leading coefficients are dropped.
    nonzero = np.asarray(rows) != 0
    degrees = np.where(nonzero.any(axis=1), nonzero.shape[1] - 1 - nonzero.argmax(axis=1), 0)
    return {"roots": roots, "counts": degrees, "radii": radii}


@pytest.mark.parametrize(
    "argv, lines",
    [
        (["1", "0", "-3", "2"], ["1+0j", "1+0j", "-2+0j", "3 roots of a polynomial of degree 3"]),
        (["1", "-1e-3"], ["0.001+0j", "1 root of a polynomial of degree 1"]),
        (["-1e-3", "--refine", "1"], ["1000+0j", "1 root of a polynomial of degree 1"]),
        (["0", "2", "4"], ["-2+0j", "1 root of a polynomial of degree 1"]),
        (["--reverse", "1", "-6", "11", "-6"], ["3+0j", "2+0j", "1+0j", "3 roots of a polynomial of degree 3"]),
        (["4", "3", "-8"], ["0 roots of a polynomial of degree 2 (2 not found)"]),
        (["--", "-2", "1"], ["0.5+0j", "1 root of a polynomial of degree 1"]),
        (["0", "0"], ["0 roots of the zero polynomial (every number is a root)"]),
        (["5"], ["0 roots of a polynomial of degree 0"]),
        (["1,0,-3,2"], ["1+0j", "1+0j", "-2+0j", "3 roots of a polynomial of degree 3"]),
        (["--refine", "-1e-3,1"], ["1000+0j", "1 root of a polynomial of degree 1"]),
    ],
    ids=[
        "(x-1)^2(x+2)",
        "negative-exponent",
        "option-between-numbers",
        "zero-leading-linear",
        "reverse",
        "short-count",
        "after-dashes",
        "zero-polynomial",
        "constant",
        "comma-separated",
        "comma-separated-negative",
    ],
)
def test_arguments_print_the_roots_then_count_and_degree(argv, lines, capsys):
    assert cli.main(["--method", "poly_solve", *argv]) == 0
    assert capsys.readouterr().out.splitlines() == lines


# The default method, roots: every root, ordered by real part, then imaginary part.
@pytest.mark.parametrize(
    "argv, lines",
    [
        (["1", "0", "-3", "2"], ["-2+0j", "1+0j", "1+0j", "3 roots of a polynomial of degree 3"]),
        (["1", "-1e-3"], ["0.001+0j", "1 root of a polynomial of degree 1"]),
        (["0", "2", "4"], ["-2+0j", "1 root of a polynomial of degree 1"]),
        (["4", "3", "-8"], ["-1.8380874888399532+0j", "1.0880874888399532+0j", "2 roots of a polynomial of degree 2"]),
        (["1", "0", "1"], ["0-1j", "0+1j", "2 roots of a polynomial of degree 2"]),
        (["0", "0"], ["0 roots of the zero polynomial (every number is a root)"]),
    ],
    ids=[
        "(x-1)^2(x+2)",
        "negative-exponent",
        "zero-leading-linear",
        "missed-by-poly-solve",
        "conjugates",
        "zero-polynomial",
    ],
)
def test_roots_is_the_default_and_finds_every_root(argv, lines, capsys):
    assert cli.main(argv) == 0
    assert capsys.readouterr().out.splitlines() == lines
    # Against an independent reference: mpmath's roots of the same doubles, at 50 digits.
    coefficients = [float(a) for a in argv]
    while coefficients and coefficients[0] == 0:
        coefficients.pop(0)
    if len(coefficients) > 1:
        with mpmath.workdps(50):
            reference = sorted(
                mpmath.polyroots(coefficients, maxsteps=200, extraprec=200),
                key=lambda z: (float(z.real), float(z.imag)),
            )
        got = [complex(line) for line in lines[:-1]]
        assert all(abs(g - complex(r)) <= 1e-8 * max(1, abs(complex(r))) for g, r in zip(got, reference))


@pytest.mark.parametrize(
    "argv, status, message",
    [
        ([], 2, "give the coefficients of a polynomial"),
        (["1", "x"], 2, "argument COEFFICIENT: 'x' is not a number"),
        (["1", "1_000"], 2, "argument COEFFICIENT: '1_000' is not a number"),
        (["1,,2"], 2, "argument COEFFICIENT: an empty field"),
        (["1,2", "3"], 2, "give one polynomial as separate numbers or as one comma-separated argument"),
        (["nan", "1"], 1, "argument COEFFICIENT: coefficients must be finite, got 'nan'"),
        (["1", "1e400"], 1, "argument COEFFICIENT: coefficients must be finite, got '1e400'"),
        (["--inptu", "in.csv"], 2, "unknown option '--inptu' (the options are --chunk-rows, --help, --input,"),
        (["--input", "p.csv", "--output", "r.npy", "--radii"], 2, "--radii: an .npy output holds the roots only"),
        (["--method", "poly_solve", "--radii", "1", "2"], 2, "--radii belongs to --method roots"),
        (["--refine", "1", "2"], 2, "--refine and --reverse belong to --method poly_solve"),
        (["--output", "r.npy", "1", "2"], 2, "--output needs --input"),
        (["--input", "p.csv", "1"], 2, "give coefficients or --input, not both"),
        (["--input", "p.csv"], 2, "--input needs --output"),
        (
            ["--input", "p.csv", "--output", "r.json"],
            2,
            "--output must end in .npy, .npz or .csv, or be -; got 'r.json'",
        ),
        (["--input", "p.dat", "--output", "r.npy"], 2, "--input must be a .npy, .csv or .txt file"),
        (["--input", "missing.csv", "--output", "r.npy"], 1, "--input missing.csv: No such file or directory"),
        (["--input", "p.csv", "--output", "nowhere/r.npy"], 1, "the folder 'nowhere' does not exist"),
        (
            ["--input", "p.csv", "--output", "r.npy", "--threads", "0"],
            2,
            "argument --threads: expected a positive integer",
        ),
        (["--multiplicity", "none", "1", "2"], 2, "argument --multiplicity: invalid choice: 'none'"),
        (["--rtol", "-1e-9", "1", "2"], 2, "argument --rtol: expected a finite number >= 0, got '-1e-9'"),
        (["--multiplicity", "exact", "--rtol", "1e-9", "1", "2"], 2, "--rtol applies to --multiplicity numerical only"),
        (
            ["--method", "poly_solve", "--multiplicity", "exact", "1", "2"],
            2,
            "--multiplicity and --rtol belong to --method roots",
        ),
    ],
    ids=[
        "nothing",
        "not-a-number",
        "separator",
        "empty-field",
        "commas-and-separate",
        "nan",
        "overflow",
        "mistyped-option",
        "radii-npy",
        "radii-poly-solve",
        "refine-roots",
        "output-alone",
        "both",
        "input-alone",
        "output-format",
        "input-format",
        "missing-input",
        "missing-folder",
        "threads",
        "multiplicity-unknown",
        "rtol-negative",
        "rtol-with-exact",
        "multiplicity-poly-solve",
    ],
)
def test_wrong_arguments_are_named(argv, status, message, tmp_path, monkeypatch, capsys):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "p.csv").write_text("1 2\n")
    assert cli.main(argv) == status
    assert message in capsys.readouterr().err
    assert sorted(os.listdir(tmp_path)) == ["p.csv"]


def test_the_multiplicity_modes_reach_roots(capsys):
    # (x-1)^4 + 2^-52: numerically a four-fold root of rounded data; exactly, 1 + 2^-13 e^(i pi (2k+1)/4).
    argv = ["1", "-4", "6", "-4", repr(1 + 2**-52)]
    assert cli.main(argv) == 0
    assert capsys.readouterr().out.splitlines()[:4] == ["1+0j"] * 4
    assert cli.main(["--multiplicity", "exact", *argv]) == 0
    got = [complex(line) for line in capsys.readouterr().out.splitlines()[:4]]
    with mpmath.workdps(60):
        exact = [1 + mpmath.mpf(2) ** -13 * mpmath.expjpi(mpmath.mpf(2 * k + 1) / 4) for k in range(4)]
    reference = sorted((complex(z) for z in exact), key=lambda z: (z.real, z.imag))
    assert all(abs(g - r) <= 2**-52 for g, r in zip(got, reference)), (got, reference)


def test_radii_beside_each_root(capsys):
    assert cli.main(["--radii", "1", "0", "-3", "2"]) == 0
    lines = capsys.readouterr().out.splitlines()
    roots, radii = quorix_array.roots([1, 0, -3, 2], return_radii=True)
    assert lines == [f"{cli.format_complex(r)}  {float(e)!r}" for r, e in zip(roots, radii)] + [
        "3 roots of a polynomial of degree 3"
    ]


def test_complex_numbers_are_written_as_python_writes_them():
    values = [
        1 + 0j,
        complex(0.0, 1),
        complex(-0.0, 1),
        complex(0.0, -0.0),
        complex(1, -0.0),
        complex(np.nan, np.nan),
        complex(1e300, -2.5e-7),
    ]
    texts = [cli.format_complex(value) for value in values]
    assert texts == ["1+0j", "0+1j", "-0+1j", "0-0j", "1-0j", "nan+nanj", "1e+300-2.5e-07j"]
    assert all(same_bits(complex(text), value) for text, value in zip(texts, values))


def read_output(path, radii=False):
    if path.suffix == ".npy":
        return {"roots": np.load(path)}
    if path.suffix == ".npz":
        with np.load(path) as archive:
            return dict(archive)
    return read_csv(path.read_text(), radii)


def read_csv(text, radii=False):
    """A CSV output: roots, or roots each followed by its radius."""
    fields = [line.split(",") for line in text.splitlines()]
    if not radii:
        return {"roots": np.array([[complex(field) for field in row] for row in fields])}
    return {
        "roots": np.array([[complex(field) for field in row[0::2]] for row in fields]),
        "radii": np.array([[float(field) for field in row[1::2]] for row in fields]),
    }


def write_input(folder, kind, rows_text=POLYNOMIALS):
    if kind == "npy":
        np.save(folder / "in.npy", ROWS)
    elif kind == "npy-fortran":
        np.save(folder / "in.npy", np.asfortranarray(ROWS))
    elif kind == "txt":  # whitespace separated, Windows line ends and a byte-order mark
        text = "\ufeff" + rows_text.replace(",", " ").replace("\n", "\r\n")
        (folder / "in.txt").write_bytes(text.encode())
    elif kind == "csv":
        (folder / "in.csv").write_text(rows_text)
    elif kind == "mac":  # old Mac line ends: every "\r" ends a polynomial
        (folder / "in.csv").write_bytes(rows_text.replace("\n", "\r").encode())
    return {"npy": "in.npy", "npy-fortran": "in.npy", "txt": "in.txt", "csv": "in.csv", "mac": "in.csv", "stdin": "-"}[
        kind
    ]


@pytest.mark.parametrize(
    "source, target, flags",
    [
        ("csv", "r.npy", []),
        ("csv", "r.npz", ["--chunk-rows", "2"]),  # several chunks, padded to one width
        ("mac", "r.npy", []),
        ("txt", "r.csv", ["--reverse", "--chunk-rows", "2"]),  # the byte-order mark counts in the blocks' offsets
        ("npy", "r.npz", ["--refine", "--chunk-rows", "2"]),
        ("npy-fortran", "r.npy", ["--chunk-rows", "3"]),
        ("stdin", "r.csv", ["--chunk-rows", "4"]),
    ],
)
def test_files_give_what_a_direct_call_gives(source, target, flags, tmp_path):
    name = write_input(tmp_path, source)
    done = run(
        "--method",
        "poly_solve",
        "--input",
        name,
        "--output",
        target,
        *flags,
        cwd=tmp_path,
        stdin=POLYNOMIALS.encode() if source == "stdin" else None,
    )
    assert done.returncode == 0, done.stderr
    want = expected(ROWS, refine="--refine" in flags, reverse="--reverse" in flags)
    got = read_output(tmp_path / target)
    names = ["roots", "counts"] if target.endswith(".npz") else ["roots"]
    assert sorted(got) == sorted(names)
    for array in names:
        assert same_bits(got[array], want[array]), array
    # The output's folder holds the output and the input, no temporary file.
    assert sorted(os.listdir(tmp_path)) == sorted({target} | ({name} - {"-"}))
    # Short counts are the one thing said on standard error.
    short = np.count_nonzero(want["counts"] < [3, 1, 2, 5, 0])
    assert short > 0 and done.stderr.decode() == (
        f"quorix-roots: {short} of 5 polynomials have fewer roots than "
        "their degree (nan+nanj in the places of the missing ones)\n"
    )


@pytest.mark.parametrize(
    "target, flags",
    [
        ("r.npz", ["--radii"]),
        ("r.npz", ["--chunk-rows", "2"]),
        ("r.npy", []),
        ("r.csv", ["--chunk-rows", "2"]),
        ("r.csv", ["--radii"]),
        ("-", ["--radii"]),
    ],
)
def test_roots_method_in_file_mode(target, flags, tmp_path):
    name = write_input(tmp_path, "csv")
    done = run("--input", name, "--output", target, *flags, cwd=tmp_path)  # roots is the default
    assert done.returncode == 0, done.stderr
    assert done.stderr == b""  # no short counts to report
    want = expected(ROWS, "roots")
    radii = "--radii" in flags
    got = read_csv(done.stdout.decode(), radii) if target == "-" else read_output(tmp_path / target, radii)
    names = (
        ["counts", "radii", "roots"]
        if radii and target.endswith(".npz")
        else ["radii", "roots"]
        if radii
        else ["roots"]
        if target.endswith((".npy", ".csv", "-"))
        else ["counts", "roots"]
    )
    assert sorted(got) == names
    for array in got:
        assert same_bits(got[array], want[array]), array


@pytest.mark.parametrize(
    "kind, content, message",
    [
        ("csv", "1 2\n1 x 3\n", "--input in.csv, line 2: 'x' is not a number: '1 x 3'"),
        ("csv", "1,2\n1,,2\n", "--input in.csv, line 2: an empty field: '1,,2'"),
        (
            "csv",
            "1 2\n\n# note\n1 inf # here\n",
            "--input in.csv, line 4: coefficients must be finite, got 'inf': '1 inf # here'",
        ),
        ("csv", "1 2\n" * 7 + "1 2 3e\n", "--input in.csv, line 8: '3e' is not a number: '1 2 3e'"),  # in a later block
        ("csv", "1,2\n1_000,2\n", "--input in.csv, line 2: '1_000' is not a number: '1_000,2'"),
        ("csv", "1 2\r1 1e999\r\n", "--input in.csv, line 2: coefficients must be finite, got '1e999': '1 1e999'"),
        ("stdin", "1 2\n3 - 4\n", "--input - (standard input), line 2: '-' is not a number: '3 - 4'"),
        (
            "npy",
            np.array([[1.0, 2], [3, 4], [5, np.nan]]),
            "--input in.npy: coefficients must be finite; got nan in row 2",
        ),
        ("npy", np.array([1.0, 2]), "--input in.npy: coefficients must be 2-D, one polynomial a row; got shape (2,)"),
        (
            "npy",
            np.array([["a", "b"]]),
            "--input in.npy: coefficients must be real or complex numbers (a bool, integer, floating-point or "
            "complex dtype), not dtype <U1",
        ),
        ("npy", np.zeros((3, 0)), "--input in.npy: coefficients must have at least one column"),
        (
            "npy",
            np.array([[1, 2], [1, np.longdouble("1e400")]], dtype=np.longdouble),
            "--input in.npy: coefficients must fit in float64; got 1e+400 in row 1",
        ),
        ("npy", b"not an array", "--input in.npy: not a .npy file (numpy.save writes them)"),
        ("npy", b"\x93NUMPY\x01\x00\x10\x00{'descr': '<f8',  \n", "--input in.npy: a corrupt .npy header"),
        (
            "npy",
            "truncated",
            "--input in.npy: truncated: its header announces 120 bytes of numbers, the file holds 100",
        ),
    ],
    ids=[
        "not-a-number",
        "empty-field",
        "infinite",
        "later-block",
        "separator",
        "overflow-after-cr",
        "stdin",
        "npy-nan",
        "npy-1d",
        "npy-strings",
        "npy-no-column",
        "npy-beyond-float64",
        "npy-garbage",
        "npy-corrupt-header",
        "npy-truncated",
    ],
)
def test_a_bad_line_stops_with_its_number_and_nothing_is_written(kind, content, message, tmp_path):
    if kind == "npy":
        if isinstance(content, str):  # "truncated"
            np.save(tmp_path / "in.npy", np.ones((5, 3)))
            os.truncate(tmp_path / "in.npy", os.path.getsize(tmp_path / "in.npy") - 20)
        elif isinstance(content, bytes):
            (tmp_path / "in.npy").write_bytes(content)
        else:
            np.save(tmp_path / "in.npy", content)
        name = "in.npy"
    elif kind == "csv":
        (tmp_path / "in.csv").write_text(content)
        name = "in.csv"
    else:
        name = "-"
    before = sorted(os.listdir(tmp_path))
    done = run(
        "--method",
        "poly_solve",
        "--input",
        name,
        "--output",
        "r.npz",
        "--chunk-rows",
        "2",
        cwd=tmp_path,
        stdin=content.encode() if kind == "stdin" else None,
    )
    assert done.returncode == 1
    assert done.stderr.decode().startswith(f"quorix-roots: {message}")
    assert done.stderr.decode().count("\n") == 1
    assert sorted(os.listdir(tmp_path)) == before


# ---------------------------------------------------------------------------------------- complex numbers

# Tokens that complex() reads and refuses, for the number grammar; "_" between digits, which complex() takes,
# is refused by every number of the command, real or complex.
COMPLEX_TOKENS = [
    "1+2j",
    "-3j",
    "2J",
    "1e3-4.5e-2j",
    "(1+2j)",
    "( -1.5-0j )",
    "(7)",
    "j",
    "-J",
    "1-j",
    "+.5+1.e1j",
    "1e+2j",
    "-0j",
    "-0-0j",
    "0.1j",
    "1e-400j",
    "4.9e-324-1.7976931348623157e308j",
    "()",
    "(1+2j",
    "1+2j)",
    "((1))",
    "1+2",
    "2j+1",
    "1+-2j",
    "1++2j",
    "1+2jj",
    "1+2i",
    ".j",
    "+",
    "1ej",
    "0x1j",
    "j1",
    "1 +2j",
    "1+ 2j",
    "info",
    "nan+1",
    "1_0j",
    "infj",
    "-Infinityj",
    "1+nanj",
    "(nan)",
    "inf-2j",
    "1e400j",
    "-1e400+1j",
]
_TOKEN_PIECES = ["1", "-", "+", ".", "5", "e", "E", "j", "J", "(", ")", " ", "0", "inf", "nan", "x", "2.5e-3"]


def _random_tokens(count):
    rng = np.random.default_rng(23)
    return ["".join(rng.choice(_TOKEN_PIECES, size=rng.integers(1, 7))) for _ in range(count)]


def grammar(token):
    """How the command reads `token` as a complex number: its value, or the status of a bad field."""
    line = f"{token},0".encode()  # comma separated: the field may hold blanks
    rows = np.full((1, 2), np.nan, dtype=np.complex128)
    _, _, _, error = _core.parse_text(line, True, 1, rows)
    return rows[0, 0] if error is None else error[1]


def python_reading(token):
    """What the grammar must give for `token`: complex(token) where that is finite, else the status."""
    if "_" in token:
        return "not_a_number"
    try:
        value = complex(token)
    except ValueError:
        return "not_a_number" if token.strip() else "empty"
    return value if np.isfinite(value) else "not_finite"


def same_reading(got, want):
    if isinstance(want, str):
        return got == want
    return same_bits(got, np.complex128(want))  # the signs of zeros too


@pytest.mark.parametrize("token", COMPLEX_TOKENS)
def test_complex_numbers_read_as_python_complex_reads_them(token):
    assert same_reading(grammar(token), python_reading(token))


def test_random_complex_tokens_read_as_python_complex_reads_them():
    tokens = _random_tokens(20000)
    wrong = [(t, grammar(t), python_reading(t)) for t in tokens if not same_reading(grammar(t), python_reading(t))]
    assert wrong == []
    accepted = sum(not isinstance(python_reading(t), str) for t in tokens)
    assert accepted > 1000  # the pieces make enough numbers for the comparison to mean something


# A text file with complex numbers: ragged, comments, a real row among complex ones, both separators.
COMPLEX_POLYNOMIALS = """1, -2j, (3+1j)      # x^2 - 2i x + 3 + i
1 0 -3 2            # a real row of a complex file
2J -1e3-4.5e-2j
(1-1j),0,0,-1j
"""
COMPLEX_ROWS = np.array(
    [
        [0, 1, complex("-2j"), 3 + 1j],  # complex("-2j") has the real part +0.0; the literal -2j, -0.0
        [1, 0, -3, 2],
        [0, 0, 2j, -1e3 - 4.5e-2j],
        [1 - 1j, 0, 0, complex("-1j")],
    ]
)


def test_a_complex_file_is_read_as_complex_rows(tmp_path):
    (tmp_path / "in.csv").write_text(COMPLEX_POLYNOMIALS)
    source = cli.sources.open_source(str(tmp_path / "in.csv"), str(tmp_path), 3, 2, cli.Progress(None, False))
    try:
        assert source.dtype == np.complex128
        got = np.concatenate([chunk.copy() for chunk in source.chunks()])
    finally:
        source.close()
    assert same_bits(got, COMPLEX_ROWS)


@pytest.mark.parametrize(
    "source, argv",
    [
        ("text", ["--input", "in.csv", "--output", "r.npz"]),
        ("npy", ["--input", "in.npy", "--output", "r.npz"]),
        ("arguments", ["1", "-2j", "(3+1j)"]),
    ],
)
def test_poly_solve_refuses_complex_input_and_names_roots(source, argv, tmp_path):
    (tmp_path / "in.csv").write_text(COMPLEX_POLYNOMIALS)
    np.save(tmp_path / "in.npy", COMPLEX_ROWS.astype(np.complex64))
    done = run("--method", "poly_solve", *argv, cwd=tmp_path)
    where = {"text": "--input in.csv", "npy": "--input in.npy", "arguments": "argument COEFFICIENT"}[source]
    assert (done.returncode, done.stderr.decode()) == (
        2 if source == "arguments" else 1,
        f"quorix-roots: {where} holds complex coefficients: --method poly_solve runs quorix's search, which is "
        "for real ones; --method roots (the default) takes complex coefficients\n",
    )
    assert sorted(os.listdir(tmp_path)) == ["in.csv", "in.npy"]


@pytest.mark.parametrize(
    "source, target, flags",
    [
        ("csv", "r.npz", ["--radii", "--chunk-rows", "3"]),
        ("stdin", "r.csv", ["--radii"]),
        ("npy-complex128", "r.npz", ["--radii", "--chunk-rows", "2"]),
        ("npy-complex64", "r.npy", []),
    ],
)
def test_complex_files_give_what_a_direct_call_gives(source, target, flags, tmp_path):
    rows = COMPLEX_ROWS.astype(np.complex64) if source == "npy-complex64" else COMPLEX_ROWS
    if source.startswith("npy"):
        np.save(tmp_path / "in.npy", rows)
        name = "in.npy"
    else:
        (tmp_path / "in.csv").write_text(COMPLEX_POLYNOMIALS)
        name = "in.csv" if source == "csv" else "-"
    done = run("--input", name, "--output", target, *flags, cwd=tmp_path, stdin=COMPLEX_POLYNOMIALS.encode())
    assert (done.returncode, done.stderr) == (0, b"")
    radii = "--radii" in flags
    got = read_output(tmp_path / target, radii)
    want_roots, want_radii = quorix_array.roots(rows, return_radii=True)
    assert same_bits(got["roots"], want_roots)
    if radii:
        assert same_bits(got["radii"], want_radii)
    if target.endswith(".npz"):
        assert same_bits(got["counts"], np.array([2, 3, 1, 3]))
    # The real row of the complex file: the real row's bits.
    assert same_bits(got["roots"][1], quorix_array.roots(COMPLEX_ROWS[1].real.reshape(1, -1))[0])


def test_complex_arguments_print_every_root(capsys):
    assert cli.main(["1", "-3j", "-2"]) == 0  # x^2 - 3i x - 2 = (x - i)(x - 2i)
    lines = capsys.readouterr().out.splitlines()
    assert lines[-1] == "2 roots of a polynomial of degree 2"
    got = sorted((complex(line) for line in lines[:-1]), key=abs)
    assert len(got) == 2 and all(abs(g - w) <= 4e-16 * abs(w) for g, w in zip(got, [1j, 2j]))


@pytest.mark.parametrize("content", ["", "# only a comment\n\n"], ids=["empty", "comments"])
@pytest.mark.parametrize("target", ["r.npy", "r.csv"])
def test_empty_input_gives_an_empty_output(content, target, tmp_path):
    done = run("--input", "-", "--output", target, cwd=tmp_path, stdin=content.encode())
    assert done.returncode == 0, done.stderr
    if target.endswith(".npy"):
        assert same_bits(np.load(tmp_path / target), np.empty((0, 0), dtype=np.complex128))
    else:
        assert (tmp_path / target).read_text() == ""


def test_progress_is_shown_on_a_terminal_or_when_asked(tmp_path):
    write_input(tmp_path, "npy")  # no worker processes to start: quicker
    arguments = ["--method", "poly_solve", "--input", "in.npy", "--output", "r.npy", "--chunk-rows", "2"]
    asked = run(*arguments, "--progress", cwd=tmp_path).stderr.decode()
    assert "\r[########################] 5/5 polynomials 100%" in asked
    assert "quorix-roots: 5 polynomials in " in asked
    assert run(*arguments, cwd=tmp_path).stderr.decode().count("\r") == 0  # a pipe, not a terminal

    leader, follower = pty.openpty()
    try:
        assert run(*arguments, cwd=tmp_path, stderr=follower).returncode == 0
        os.close(follower)
        shown = b""
        while True:
            try:
                piece = os.read(leader, 4096)
            except OSError:  # the terminal closed
                break
            if not piece:
                break
            shown += piece
    finally:
        os.close(leader)
    assert b"5/5 polynomials 100%" in shown


def interrupt_at_its_default():
    # A shell starts its background jobs with SIGINT ignored, and a command inherits that: the tests may run
    # so (a script's `cmd &`), but Ctrl-C at a terminal reaches a command whose SIGINT is at its default.
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def start_long_run(tmp_path, source, target, **popen):
    """The command solving `source` into `target` on one thread in chunks of 200 rows, once its first chunk is
    solved (the output is being written); with the progress it printed so far."""
    process = subprocess.Popen(
        [SCRIPT, "--method", "poly_solve", "--input", source, "--output", target, "--threads", "1"]
        + ["--chunk-rows", "200", "--progress"],
        cwd=tmp_path,
        stderr=subprocess.PIPE,
        preexec_fn=interrupt_at_its_default,
        **popen,
    )
    seen = b""
    while b"/20,000 polynomials" not in seen:
        piece = os.read(process.stderr.fileno(), 1024)
        assert piece, seen
        seen += piece
    return process, seen


@pytest.mark.parametrize("source, target", [("csv", "r.csv"), ("npy", "r.npz")])
def test_ctrl_c_stops_and_leaves_no_output(source, target, tmp_path):
    # Slow enough on one thread (degree 12, many rows) that the run is still going when Ctrl-C comes.
    rows = np.random.default_rng(5).standard_normal((20000, 13))
    if source == "csv":
        np.savetxt(tmp_path / "in.csv", rows, delimiter=",")
    else:
        np.save(tmp_path / "in.npy", rows)
    before = sorted(os.listdir(tmp_path))
    process, seen = start_long_run(tmp_path, f"in.{source}", target)
    process.send_signal(signal.SIGINT)
    _, rest = process.communicate(timeout=30)
    assert process.returncode == 130
    assert (seen + rest).decode().endswith("\nquorix-roots: interrupted; nothing written\n")
    assert sorted(os.listdir(tmp_path)) == before


# ------------------------------------------------------------------------------------- safety of the files


@pytest.mark.parametrize(
    "output",
    ["in.csv", "./in.csv", "link.csv", "hard.csv", "stdin"],
    ids=["same-path", "other-spelling", "symlink", "hard-link", "redirected-stdin"],
)
def test_the_input_is_never_overwritten(output, tmp_path):
    (tmp_path / "in.csv").write_text(POLYNOMIALS)
    os.symlink("in.csv", tmp_path / "link.csv")
    os.link(tmp_path / "in.csv", tmp_path / "hard.csv")
    before = sorted(os.listdir(tmp_path))
    if output == "stdin":
        with open(tmp_path / "in.csv", "rb") as stdin:
            done = subprocess.run(
                [SCRIPT, "--input", "-", "--output", "hard.csv"], stdin=stdin, cwd=tmp_path, capture_output=True
            )
    else:
        done = run("--input", "in.csv", "--output", output, cwd=tmp_path)
    assert done.returncode == 2
    assert done.stderr.decode().endswith("is the input file: it would be overwritten; nothing done\n")
    assert (tmp_path / "in.csv").read_text() == POLYNOMIALS
    assert sorted(os.listdir(tmp_path)) == before


def test_a_replaced_output_keeps_its_mode_and_a_symlink_stays_one(tmp_path):
    write_input(tmp_path, "csv")
    (tmp_path / "r.csv").write_text("old\n")
    os.chmod(tmp_path / "r.csv", 0o600)
    os.symlink("r.csv", tmp_path / "link.csv")
    assert run("--input", "in.csv", "--output", "link.csv", cwd=tmp_path).returncode == 0
    assert os.readlink(tmp_path / "link.csv") == "r.csv"
    assert (tmp_path / "r.csv").stat().st_mode & 0o777 == 0o600
    assert same_bits(read_output(tmp_path / "r.csv")["roots"], expected(ROWS, "roots")["roots"])
    assert sorted(os.listdir(tmp_path)) == ["in.csv", "link.csv", "r.csv"]
    # A new output gets the usual mode: 0o666 less the umask (022 here).
    done = subprocess.run(["bash", "-c", f"umask 027 && exec {SCRIPT} --input in.csv --output new.npy"], cwd=tmp_path)
    assert done.returncode == 0
    assert (tmp_path / "new.npy").stat().st_mode & 0o777 == 0o640


@pytest.mark.parametrize(
    "number, status",
    [(signal.SIGINT, 130), (signal.SIGTERM, 143), (signal.SIGHUP, 129), (signal.SIGKILL, -signal.SIGKILL)],
    ids=["SIGINT", "SIGTERM", "SIGHUP", "SIGKILL"],
)
def test_a_signal_to_the_process_group_leaves_no_file(number, status, tmp_path):
    rows = np.random.default_rng(5).standard_normal((20000, 13))
    np.savetxt(tmp_path / "in.csv", rows, delimiter=",")
    (tmp_path / "r.csv").write_text("kept\n")
    before = sorted(os.listdir(tmp_path))
    process, seen = start_long_run(tmp_path, "in.csv", "r.csv", start_new_session=True)
    os.killpg(process.pid, number)
    _, rest = process.communicate(timeout=30)
    assert process.returncode == status
    if number != signal.SIGKILL:
        last = (seen + rest).decode().splitlines()[-1]
        assert last in (
            "quorix-roots: interrupted; nothing written",
            f"quorix-roots: stopped by {signal.Signals(number).name}; nothing written",
        )
    assert sorted(os.listdir(tmp_path)) == before
    assert (tmp_path / "r.csv").read_text() == "kept\n"


def test_an_npy_input_truncated_during_the_run_is_reported(tmp_path):
    # Stored column after column, so that the last chunk's reads reach the end of the file.
    np.save(tmp_path / "in.npy", np.asfortranarray(np.random.default_rng(2).standard_normal((20000, 13))))
    process = subprocess.Popen(
        [
            SCRIPT,
            "--method",
            "poly_solve",
            "--input",
            "in.npy",
            "--output",
            "r.npy",
            "--threads",
            "1",
            "--chunk-rows",
            "200",
            "--progress",
        ],
        cwd=tmp_path,
        stderr=subprocess.PIPE,
    )
    seen = b""
    while b"/20,000 polynomials" not in seen:  # the first chunk is solved
        piece = os.read(process.stderr.fileno(), 1024)
        assert piece, seen
        seen += piece
    os.truncate(tmp_path / "in.npy", 4096)
    _, rest = process.communicate(timeout=60)
    assert process.returncode == 1
    assert (seen + rest).decode().splitlines()[-1] == (
        "quorix-roots: --input in.npy: truncated during the run (the file shrank)"
    )
    assert sorted(os.listdir(tmp_path)) == ["in.npy"]


def test_no_code_from_the_working_folder_runs(tmp_path):
    # Modules a worker process, or a careless import, would find first in the working folder.
    for name in ("multiprocessing", "numpy", "quorix_array"):
        (tmp_path / f"{name}.py").write_text("import pathlib; pathlib.Path('ran').touch(); raise SystemExit(9)\n")
    rows = np.random.default_rng(3).standard_normal((3 * 2**16, 4))
    np.savetxt(tmp_path / "in.csv", rows, delimiter=",")
    done = run("--input", "in.csv", "--output", "r.npy", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert not (tmp_path / "ran").exists()


def shell(command, tmp_path, stdin=None):
    """`command` run by bash in tmp_path, the script as $Q: for closed and redirected standard streams."""
    return subprocess.run(
        ["bash", "-c", command], cwd=tmp_path, input=stdin, capture_output=True, env={**os.environ, "Q": str(SCRIPT)}
    )


@pytest.mark.parametrize(
    "command, status, message",
    [
        ('"$Q" --input in.csv --output r.npy 2>&-', 0, None),
        ('"$Q" --input in.csv --output r.npy --progress 2>&-', 0, None),
        ('"$Q" 1 0 -3 2 >&-', 1, "quorix-roots: standard output is closed: nowhere to write the roots"),
        ('"$Q" 1 0 -3 2 >/dev/full', 1, "quorix-roots: standard output: No space left on device"),
        ('"$Q" --input big.csv --output - | head -1 >/dev/null; exit ${PIPESTATUS[0]}', 141, None),
        ('"$Q" --input big.csv --output - >/dev/full', 1, "quorix-roots: --output -: No space left on device"),
        ('"$Q" --input - --output r.npy <&-', 1, "quorix-roots: --input - (standard input): standard input is closed"),
        ('"$Q" --input - --output r.npy </dev/null && test -f r.npy', 0, None),
        ('"$Q" --input folder.csv --output r.npy', 1, "quorix-roots: --input folder.csv: Is a directory"),
        (
            '"$Q" --input in.csv --output folder.csv',
            1,
            "quorix-roots: --output folder.csv: not a regular file; nothing done",
        ),
    ],
    ids=[
        "stderr-closed",
        "stderr-closed-progress",
        "stdout-closed",
        "stdout-full",
        "pipe-closed-early",
        "csv-to-full-stdout",
        "stdin-closed",
        "stdin-empty",
        "input-is-a-folder",
        "output-is-a-folder",
    ],
)
def test_every_failure_is_one_line(command, status, message, tmp_path):
    write_input(tmp_path, "csv")
    np.savetxt(tmp_path / "big.csv", np.random.default_rng(4).standard_normal((50000, 5)), delimiter=",")
    (tmp_path / "folder.csv").mkdir()
    done = shell(command, tmp_path)
    assert done.returncode == status, done.stderr
    assert b"Traceback" not in done.stderr
    if message is None:
        assert done.stderr == b""
    else:
        assert done.stderr.decode() == message + "\n"
    assert not [name for name in os.listdir(tmp_path) if name.startswith(".")]


def test_csv_to_standard_output_is_the_direct_call(tmp_path):
    write_input(tmp_path, "csv")
    done = run("--method", "poly_solve", "--input", "in.csv", "--output", "-", "--chunk-rows", "2", cwd=tmp_path)
    assert done.returncode == 0
    assert same_bits(read_csv(done.stdout.decode())["roots"], expected(ROWS)["roots"])
    assert sorted(os.listdir(tmp_path)) == ["in.csv"]


def test_csv_numbers_are_written_as_python_writes_them():
    # Python's repr is the reference; the values cover every layout (positional, scientific, both limits).
    rng = np.random.default_rng(6)
    values = rng.standard_normal(4000) * 10.0 ** rng.integers(-320, 300, 4000)
    values = np.concatenate(
        [
            values,
            [
                0.0,
                -0.0,
                1e16,
                1e15,
                9999999999999998.0,
                1e-4,
                1e-5,
                5e-324,
                1.7976931348623157e308,
                np.nan,
                np.inf,
                -np.inf,
                0.1,
                123456789.125,
            ],
        ]
    )
    roots = np.empty(len(values), dtype=np.complex128)
    roots.real, roots.imag = values, values[::-1]
    roots = roots.reshape(-1, 2)
    radii = np.abs(values[::-1]).reshape(-1, 2)
    text = b"".join(cli.sinks.csv_text({"roots": roots, "radii": radii}, 3)).decode()
    want = "".join(
        ",".join(f"{cli.format_complex(r)},{float(e)!r}" for r, e in zip(row_roots, row_radii)) + "\n"
        for row_roots, row_radii in zip(roots.tolist(), radii.tolist())
    )
    assert text == want


@pytest.mark.skipif(under_sanitizer(), reason="a sanitizer's quarantine and shadow memory are no figure of ours")
def test_a_wide_line_among_short_ones_takes_bounded_memory(tmp_path):
    rng = np.random.default_rng(7)
    with open(tmp_path / "in.csv", "w") as file:
        for k in range(100000):
            file.write("1,-3,2\n")
            if k == 50000:
                file.write(",".join(map(repr, rng.standard_normal(1000).tolist())) + "\n")
    # The peak resident memory of the command alone, measured by a fresh interpreter that only waits for it.
    probe = (
        "import resource, subprocess, sys\n"
        "done = subprocess.run(sys.argv[1:], capture_output=True)\n"
        "assert done.returncode == 0, done.stderr\n"
        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
    )
    done = subprocess.run(
        [sys.executable, "-c", probe, SCRIPT, "--input", "in.csv", "--output", "r.npy"],
        cwd=tmp_path,
        capture_output=True,
        text=True,
    )
    assert done.returncode == 0, done.stderr
    peak_mb = int(done.stdout) / 1024
    print(f"peak resident memory: {peak_mb:.0f} MB")
    # The output alone is 100,001 x 999 complex numbers (1.6 GB, on disk): memory holds a chunk of it.
    assert peak_mb < 400
    assert np.load(tmp_path / "r.npy", mmap_mode="r").shape == (100001, 999)


@pytest.mark.parametrize("content, status", [(POLYNOMIALS, 0), (POLYNOMIALS + "1 x\n", 1)], ids=["done", "bad-line"])
def test_without_unnamed_files_a_hidden_temporary_is_renamed_or_removed(content, status, tmp_path, monkeypatch):
    # A filesystem without O_TMPFILE: the output is written under a hidden name beside the target.
    real_open = os.open

    def no_unnamed_files(path, flags, *args, **kwargs):
        if flags & os.O_TMPFILE == os.O_TMPFILE:
            raise OSError(errno.EOPNOTSUPP, "not supported")
        return real_open(path, flags, *args, **kwargs)

    monkeypatch.setattr(os, "open", no_unnamed_files)
    monkeypatch.chdir(tmp_path)
    (tmp_path / "in.csv").write_text(content)
    (tmp_path / "r.npy").write_bytes(b"old")
    os.chmod(tmp_path / "r.npy", 0o640)
    assert cli.main(["--input", "in.csv", "--output", "r.npy"]) == status
    assert sorted(os.listdir(tmp_path)) == ["in.csv", "r.npy"]
    assert (tmp_path / "r.npy").stat().st_mode & 0o777 == 0o640
    if status == 0:
        assert same_bits(np.load(tmp_path / "r.npy"), expected(ROWS, "roots")["roots"])
    else:
        assert (tmp_path / "r.npy").read_bytes() == b"old"
