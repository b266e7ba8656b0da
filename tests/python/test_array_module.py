"""The installed quorix_array: its face in Python (names, version, docstrings, signatures, examples that run)
and its shared object on disk (one export; each extension links only its own binding library)."""

import doctest
import importlib
import importlib.metadata
import inspect
import pathlib
import re
import shutil
import subprocess

import pytest

import quorix
import quorix_array
from quorix_array import _core

PACKAGE = pathlib.Path(quorix_array.__file__).parent


def documented_functions(module):
    """The functions that `module`'s docstring names (as `name`), and the public functions it defines."""
    named = {name for name in re.findall(r"`(\w+)`", module.__doc__) if inspect.isfunction(getattr(module, name, None))}
    defined = {
        name
        for name, value in vars(module).items()
        if inspect.isfunction(value) and value.__module__ == module.__name__ and not name.startswith("_")
    }
    return named, defined


@pytest.mark.parametrize("name", ["quorix_array", "quorix_array.dask"])
def test_all_lists_every_documented_function(name):
    if name == "quorix_array.dask":
        pytest.importorskip("dask.array")
    module = importlib.import_module(name)
    named, defined = documented_functions(module)
    assert named == defined == set(module.__all__) and len(module.__all__) == len(set(module.__all__))
    assert all(inspect.getdoc(getattr(module, function)) for function in module.__all__)


def test_version_and_typing_marker():
    assert quorix_array.__version__ == importlib.metadata.version("quorix")
    assert (PACKAGE / "py.typed").is_file() and (PACKAGE / "_core.pyi").is_file()
    assert pathlib.Path(_core.__file__).parent == PACKAGE


@pytest.mark.parametrize(
    "function, parameters",
    [
        (
            quorix_array.poly_solve,
            [
                ("coefficients", "POSITIONAL_OR_KEYWORD", inspect.Parameter.empty),
                ("refine", "POSITIONAL_OR_KEYWORD", False),
                ("reverse", "POSITIONAL_OR_KEYWORD", False),
                ("threads", "KEYWORD_ONLY", None),
            ],
        ),
        (
            quorix_array.at,
            [
                ("coefficients", "POSITIONAL_OR_KEYWORD", inspect.Parameter.empty),
                ("x", "POSITIONAL_OR_KEYWORD", inspect.Parameter.empty),
            ],
        ),
    ],
    ids=["poly_solve", "at"],
)
def test_signatures_and_numpy_style_docstrings(function, parameters):
    signature = inspect.signature(function)
    assert [(p.name, p.kind.name, p.default) for p in signature.parameters.values()] == parameters
    doc = inspect.getdoc(function)
    for section in ("Parameters", "Returns", "Raises", "See Also", "Notes", "Examples"):
        assert f"\n{section}\n{'-' * len(section)}\n" in doc, section
    for name, _, _ in parameters:
        assert f"\n{name} : " in doc, name


def test_docstring_examples_give_what_they_show():
    failed, attempted = doctest.testmod(quorix_array, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert attempted >= 6 and failed == 0


def test_module_docstring_says_when_to_use_which_module():
    assert "Use `quorix` for a single polynomial" in quorix_array.__doc__


def tool_output(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


needs_binutils = pytest.mark.skipif(shutil.which("nm") is None or shutil.which("ldd") is None, reason="needs binutils")


@needs_binutils
def test_the_extension_exports_only_its_entry():
    symbols = tool_output("nm", "-D", "--defined-only", _core.__file__)
    assert [line.split()[-1] for line in symbols.splitlines() if line.strip()] == ["PyInit__core"]


@needs_binutils
def test_each_extension_links_only_its_own_binding_library():
    assert "libboost_python" in tool_output("ldd", quorix.__file__)
    assert "libboost_python" not in tool_output("ldd", _core.__file__)
    # nanobind is linked statically: its code, if it were in quorix, would show in the symbol table.
    assert "nanobind" in tool_output("nm", "-C", _core.__file__)
    assert "nanobind" not in tool_output("nm", "-C", quorix.__file__)
    assert "boost" not in tool_output("nm", "-C", _core.__file__)
