"""Loaded by pytest before the tests in every folder below."""
import pathlib
import sys

# `python -m pytest` puts the working directory first on sys.path. Run from the checkout, that would import
# the source folder quorix_array/, which lacks the compiled _core, instead of the installed package.
CHECKOUT = pathlib.Path(__file__).resolve().parents[1]
sys.path[:] = [entry for entry in sys.path if pathlib.Path(entry or ".").resolve() != CHECKOUT]
