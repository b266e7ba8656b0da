"""The type stub as a type checker sees it: mypy --strict, run outside the source tree on the installed
package, accepts correct uses of every method and rejects misuses with the expected error codes."""

import os
import re
import shutil
import subprocess
import sys

from support import TYPING_EXAMPLES as EXAMPLES


def mypy_strict(example, directory):
    shutil.copy(EXAMPLES / example, directory)
    environment = {name: value for name, value in os.environ.items() if name not in ("MYPYPATH", "PYTHONPATH")}
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-color-output", example],
        cwd=directory,
        env=environment,
        capture_output=True,
        text=True,
    )


def test_correct_uses_are_accepted_and_run(outside_the_tree):
    checked = mypy_strict("uses_every_method.py", outside_the_tree)
    assert checked.returncode == 0, checked.stdout + checked.stderr
    assert checked.stdout.startswith("Success")
    # What the stub accepts, the module must accept too.
    subprocess.run([sys.executable, "uses_every_method.py"], cwd=outside_the_tree, check=True)


def test_misuses_are_rejected_with_the_marked_error_codes(outside_the_tree):
    expected = {}
    for number, line in enumerate((EXAMPLES / "misuses.py").read_text().splitlines(), start=1):
        marker = re.search(r"# error: ([\w-]+)$", line)
        if marker:
            expected[number] = marker.group(1)
    checked = mypy_strict("misuses.py", outside_the_tree)
    assert checked.returncode == 1, checked.stdout + checked.stderr
    found = {
        int(line): code
        for line, code in re.findall(r"^misuses\.py:(\d+): error: .*\[([\w-]+)\]$", checked.stdout, flags=re.MULTILINE)
    }
    assert found == expected, checked.stdout
