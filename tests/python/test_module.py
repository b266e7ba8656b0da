"""The installed extension module: its face in Python and the shared object on disk."""

import re
import shutil
import subprocess

import pytest

import quorix


def test_module_has_no_docstring_and_one_class():
    assert quorix.__doc__ is None
    public = [name for name in dir(quorix) if not name.startswith("_")]
    assert public == ["PolySolver"]


@pytest.mark.skipif(shutil.which("readelf") is None, reason="needs binutils")
def test_shared_object_soname_and_exports():
    dynamic = subprocess.run(["readelf", "-d", quorix.__file__], capture_output=True, text=True, check=True).stdout
    assert re.search(r"\(SONAME\)\s+Library soname: \[quorix\.pyd\]", dynamic)
    symbols = subprocess.run(
        ["nm", "-D", "--defined-only", quorix.__file__], capture_output=True, text=True, check=True
    ).stdout
    defined = [line.split()[-1] for line in symbols.splitlines() if line.strip()]
    assert defined == ["PyInit_quorix"]
