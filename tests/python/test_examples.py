"""Smoke tests of the scripts in examples/: each runs on the installed module, outside the source tree, and
prints (or draws) what it promises, and the README says what each needs. The batch runs small here. Also the
README's main-job command, tools/solve.sh."""

import ast
import importlib.util
import pathlib
import re
import struct
import subprocess
import sys

try:
    import tomllib
except ModuleNotFoundError:  # Python before 3.11
    import tomli as tomllib

import numpy as np
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"


def run_example(script, *args, cwd):
    done = subprocess.run([sys.executable, EXAMPLES / script, *args], cwd=cwd, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    # A traceback after correct results (a connection cut as a cluster closes) is a fault too.
    assert "Traceback" not in done.stderr, done.stderr
    return done.stdout


@pytest.mark.parametrize(
    "script, args, expected_lines",
    [
        ("multiplicities.py", [], ["(x-1)^3 (x+2)      1 x3, -2 x1"]),
        (
            "batch.py",
            ["--count", "300", "--workers", "2"],
            ["300 polynomials of degree 6, coefficients drawn from N(0, 1)", "  same roots in both runs: yes"],
        ),
        (
            "dask_roots.py",
            ["--count", "20000", "--workers", "2", "--sample", "2000"],
            [
                "2 workers, 2 threads; 20,000 polynomials of degree 6",
                "  cluster: ",
                "  roots found: ",
                "  one process, 1 thread: ",
            ],
        ),
    ],
    ids=["multiplicities", "batch-small", "dask-small"],
)
def test_example_prints_what_it_promises(script, args, expected_lines, tmp_path):
    output = run_example(script, *args, cwd=tmp_path).splitlines()
    if script == "dask_roots.py":
        # The dashboard is linked only where bokeh, which serves its pages, is installed.
        linked = [line for line in output if line.startswith("dashboard")]
        assert len(linked) == (importlib.util.find_spec("bokeh") is not None), output
        assert all(line.startswith("dashboard: http://") for line in linked), output
    position = 0
    for expected in expected_lines:  # in this order, each the start of some later line
        position = next((i for i in range(position, len(output)) if output[i].startswith(expected)), None)
        assert position is not None, f"{expected!r} missing after its predecessors in:\n" + "\n".join(output)
        position += 1


def test_plot_writes_a_png(tmp_path):
    target = tmp_path / "roots.png"
    assert run_example("plot_roots.py", "--output", str(target), cwd=tmp_path) == f"wrote {target}\n"
    header = target.read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = struct.unpack(">II", header[16:24])
    assert (width, height) == (1100, 1050)


def test_the_readme_says_what_each_example_needs():
    """Every import of an example beyond the standard library is quorix itself, a dependency of the package,
    or part of the extra that the README's line for that example names."""
    project = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]

    def names(requirements):  # "dask[array]>=2024.1" -> "dask"
        return {re.match(r"[A-Za-z0-9_.-]+", requirement).group().lower() for requirement in requirements}

    readme = (ROOT / "README.md").read_text()
    section = readme.split("\n## Examples\n", 1)[1].split("\n## ", 1)[0]
    items = {
        match[0]: match[1]
        for match in re.findall(r"^- `examples/(\w+\.py)[^`]*`:(.*?)(?=^- |^$)", section, re.M | re.S)
    }
    scripts = sorted(path.name for path in EXAMPLES.glob("*.py"))
    assert sorted(items) == scripts
    for script in scripts:
        text = " ".join(items[script].split())
        assert "Needs " in text, script
        extras = re.findall(r"Needs the `(\w+)` extra", text)
        allowed = {"quorix", "quorix_array"} | names(project["dependencies"])
        for extra in extras:
            allowed |= names(project["optional-dependencies"][extra])
        tree = ast.parse((EXAMPLES / script).read_text())
        imported = {
            alias.name.split(".")[0] for node in ast.walk(tree) if isinstance(node, ast.Import) for alias in node.names
        }
        imported |= {
            node.module.split(".")[0]
            for node in ast.walk(tree)
            if isinstance(node, ast.ImportFrom) and node.module and not node.level
        }
        assert imported - set(sys.stdlib_module_names) <= allowed, (script, text)


def test_the_main_job_command_solves_what_is_typed_and_files_beside_the_caller(tmp_path):
    # tools/solve.sh sets up first: here (after set-up, as in CI) that finds nothing to do.
    def solve(*arguments):
        done = subprocess.run(
            ["bash", ROOT / "tools" / "solve.sh", *arguments], cwd=tmp_path, capture_output=True, text=True
        )
        assert done.returncode == 0, done.stderr
        return done.stdout.splitlines()

    assert solve("1", "-1e-3") == ["0.001+0j", "1 root of a polynomial of degree 1"]
    assert solve("0", "2", "4") == ["-2+0j", "1 root of a polynomial of degree 1"]
    (tmp_path / "p.csv").write_text("1, 0, -3, 2\n1 -1e-3\n")
    assert solve("--input", "p.csv", "--output", "r.npy") == []
    roots = np.load(tmp_path / "r.npy")
    assert roots.shape == (2, 3) and roots[1, 0] == 0.001 and np.isnan(roots[1, 1:]).all()
