"""The command's arguments: options, and the coefficients of one polynomial wherever they stand."""

from __future__ import annotations

import argparse
import itertools
import math
import pathlib
import re
from typing import List, Optional, Sequence

PROGRAM = "quorix-roots"
METHODS = ("roots", "poly_solve")
# Every root with its certificate; poly_solve is PolySolver's search, bit for bit, short counts included.
DEFAULT_METHOD = "roots"
# Rows solved at a time unless --chunk-rows says otherwise.
CHUNK_ROWS = 2**16
STANDARD_STREAM = "-"
MULTIPLICITIES = ("numerical", "exact")

# What a coefficient starts with, negative ones too (argparse alone takes "-1e-3" for an unknown option).
_NUMBER_START = re.compile(r"[+-]?(\d|\.\d|inf|nan|j)", re.IGNORECASE)


def _positive_int(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected a positive integer, got {text!r}") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"expected a positive integer, got {value}")
    return value


def _tolerance(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected a number, got {text!r}") from None
    if not math.isfinite(value) or value < 0:
        raise argparse.ArgumentTypeError(f"expected a finite number >= 0, got {text!r}")
    return value


def parser() -> argparse.ArgumentParser:
    made = argparse.ArgumentParser(
        prog=PROGRAM,
        allow_abbrev=False,  # a mistyped option is named, never taken for another
        description="Find the complex roots of polynomials, highest power first: one polynomial given "
        "as arguments (1 0 -3 2 or 1,0,-3,2; negative numbers need no --; complex ones as Python writes "
        "them, 1+2j or -3j), or a file of them (--input, --output).",
        epilog="Exit status: 0 done, 1 bad input or output, 2 wrong arguments, 130/143/129 interrupted "
        "(Ctrl-C, SIGTERM, SIGHUP), 141 standard output closed early.",
    )
    made.add_argument(
        "coefficients",
        nargs="*",
        metavar="COEFFICIENT",
        help="one polynomial, highest power first: 1 0 -3 2 (or 1,0,-3,2) is x^3 - 3x + 2",
    )
    made.add_argument(
        "--method",
        choices=METHODS,
        default=DEFAULT_METHOD,
        help=f"roots: every root with a certified radius; poly_solve: PolySolver's search, which "
        f"may find fewer roots than the degree (default: {DEFAULT_METHOD})",
    )
    made.add_argument("--refine", action="store_true", help="poly_solve: polish each root with Newton steps")
    made.add_argument("--reverse", action="store_true", help="poly_solve: refine once more, largest root first")
    made.add_argument(
        "--radii",
        action="store_true",
        help="roots: the certified radius beside each root (file mode: in an .npz, or a column "
        "after each root in a .csv)",
    )
    made.add_argument(
        "--multiplicity",
        choices=MULTIPLICITIES,
        default="numerical",
        help="roots: numerical merges a near-multiple root of rounded data into one value given "
        "m times; exact gives the roots of the polynomial exactly as given, merging only "
        "proven multiple roots (default: numerical)",
    )
    made.add_argument(
        "--rtol",
        type=_tolerance,
        default=None,
        metavar="TOL",
        help="roots, --multiplicity numerical: the relative error of the data, below which a "
        "cluster is merged (default: two roundings of double, 2^-52)",
    )
    files = made.add_argument_group("file mode")
    files.add_argument(
        "--input",
        metavar="F",
        help=".npy (2-D real or complex array), .csv or .txt (one polynomial a line, comma or blank "
        "separated, # comments, shorter lines left-padded with zeros; complex numbers as Python "
        "writes them, 1+2j), or - for standard input (text)",
    )
    files.add_argument(
        "--output",
        metavar="G",
        help=".npy (roots), .npz (roots and counts, and radii with --radii) or .csv (one line "
        "of roots per polynomial, as Python writes complex numbers), or - for CSV on "
        "standard output; never the input, and replaced only once complete",
    )
    files.add_argument(
        "--progress",
        action=argparse.BooleanOptionalAction,
        default=None,
        help="a progress bar on standard error (default: only when it is a terminal)",
    )
    files.add_argument(
        "--threads",
        type=_positive_int,
        default=None,
        help="threads to parse and solve on (default: every core this process may use)",
    )
    files.add_argument(
        "--chunk-rows",
        type=_positive_int,
        default=CHUNK_ROWS,
        metavar="N",
        help=f"polynomials solved at a time, at most (default: {CHUNK_ROWS})",
    )
    return made


def output_kind(path: str) -> Optional[str]:
    if path == STANDARD_STREAM:
        return ".csv"
    suffix = pathlib.Path(path).suffix.lower()
    return suffix if suffix in (".npy", ".npz", ".csv") else None


def input_kind(path: str) -> Optional[str]:
    if path == STANDARD_STREAM:
        return "text"
    suffix = pathlib.Path(path).suffix.lower()
    return {".npy": "npy", ".csv": "text", ".txt": "text"}.get(suffix)


def parse_arguments(argv: Sequence[str]) -> argparse.Namespace:
    """The options, with every argument that reads as a number taken as a coefficient wherever it stands.
    Raises SystemExit (status 2, the message on standard error) for wrong arguments, as argparse does."""
    made = parser()
    options_of = {name: action for action in made._actions for name in action.option_strings}
    coefficients: List[str] = []
    rest: List[str] = []
    arguments = iter(argv)
    for argument in arguments:
        if argument == "--":
            coefficients += arguments
        elif not argument.startswith("-") or argument == STANDARD_STREAM or _NUMBER_START.match(argument):
            coefficients.append(argument)
        else:
            name = argument.partition("=")[0]
            action = options_of.get(name)
            if action is None:
                known = sorted(option for option in options_of if option.startswith("--"))
                made.error(f"unknown option {name!r} (the options are {', '.join(known)})")
            value = list(itertools.islice(arguments, 1)) if action.nargs != 0 and "=" not in argument else []
            # Its value stays with it, even one that starts with "-" ("-1e-9", which argparse would take for
            # an option when apart).
            rest.append(f"{argument}={value[0]}" if value else argument)
    options = made.parse_args(rest)
    options.coefficients = coefficients

    if options.method == "roots" and (options.refine or options.reverse):
        made.error("--refine and --reverse belong to --method poly_solve")
    if options.method == "poly_solve" and options.radii:
        made.error("--radii belongs to --method roots")
    if options.method == "poly_solve" and (options.multiplicity != "numerical" or options.rtol is not None):
        made.error("--multiplicity and --rtol belong to --method roots")
    if options.multiplicity == "exact" and options.rtol is not None:
        made.error("--rtol applies to --multiplicity numerical only")
    if options.input is None:
        if options.output is not None:
            made.error("--output needs --input")
        if not options.coefficients:
            made.error("give the coefficients of a polynomial, highest power first, or --input and --output")
        if len(options.coefficients) > 1 and any("," in text for text in options.coefficients):
            made.error("give one polynomial as separate numbers or as one comma-separated argument, not both")
        return options
    if options.coefficients:
        made.error("give coefficients or --input, not both")
    if options.output is None:
        made.error("--input needs --output (a .npy, .npz or .csv file, or - for CSV on standard output)")
    kind = output_kind(options.output)
    if kind is None:
        made.error(f"--output must end in .npy, .npz or .csv, or be -; got {options.output!r}")
    if options.radii and kind == ".npy":
        made.error("--radii: an .npy output holds the roots only; write an .npz or a .csv")
    if input_kind(options.input) is None:
        made.error(f"--input must be a .npy, .csv or .txt file, or - for standard input; got {options.input!r}")
    return options
