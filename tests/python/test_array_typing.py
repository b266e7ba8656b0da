"""quorix_array as a type checker sees it, outside the source tree: the stub of _core is what nanobind's
stubgen makes of the installed module, the package passes mypy --strict against it, and mypy --strict
accepts correct uses and rejects misuses with the expected error codes."""

import pathlib
import re
import shutil

import quorix_array
from support import TYPING_EXAMPLES as EXAMPLES
from support import run_outside as run

ROOT = pathlib.Path(__file__).resolve().parents[2]


def test_the_stub_is_generated_from_the_installed_module(outside_the_tree):
    made = run(["-m", "nanobind.stubgen", "-q", "-m", "quorix_array._core", "-o", "_core.pyi"], outside_the_tree)
    assert made.returncode == 0, made.stderr
    generated = (outside_the_tree / "_core.pyi").read_text()
    assert (ROOT / "src" / "quorix_array" / "_core.pyi").read_text() == generated, (
        "src/quorix_array/_core.pyi is out of date: regenerate it with "
        "python -m nanobind.stubgen -m quorix_array._core -o src/quorix_array/_core.pyi"
    )
    assert (pathlib.Path(quorix_array.__file__).parent / "_core.pyi").read_text() == generated


def test_the_installed_package_passes_mypy_strict(outside_the_tree):
    checked = run(["-m", "mypy", "--strict", "--no-color-output", "-p", "quorix_array"], outside_the_tree)
    assert checked.returncode == 0, checked.stdout + checked.stderr


def test_correct_uses_are_accepted_and_run(outside_the_tree):
    shutil.copy(EXAMPLES / "array_uses.py", outside_the_tree)
    checked = run(["-m", "mypy", "--strict", "--no-color-output", "array_uses.py"], outside_the_tree)
    assert checked.returncode == 0 and checked.stdout.startswith("Success"), checked.stdout + checked.stderr
    ran = run(["array_uses.py"], outside_the_tree)
    assert ran.returncode == 0, ran.stderr


def test_misuses_are_rejected_with_the_marked_error_codes(outside_the_tree):
    expected = {}
    for number, line in enumerate((EXAMPLES / "array_misuses.py").read_text().splitlines(), start=1):
        marker = re.search(r"# error: ([\w-]+)$", line)
        if marker:
            expected[number] = marker.group(1)
    shutil.copy(EXAMPLES / "array_misuses.py", outside_the_tree)
    checked = run(["-m", "mypy", "--strict", "--no-color-output", "array_misuses.py"], outside_the_tree)
    assert checked.returncode == 1, checked.stdout + checked.stderr
    found = {
        int(line): code
        for line, code in re.findall(
            r"^array_misuses\.py:(\d+): error: .*\[([\w-]+)\]$", checked.stdout, flags=re.MULTILINE
        )
    }
    assert found == expected, checked.stdout
