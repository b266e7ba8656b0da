"""Smoke tests of the scripts in examples/: each runs on the installed module, outside the source tree, and
prints (or draws) what it promises. The batch runs small here."""
import pathlib
import struct
import subprocess
import sys

import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def run_example(script, *args, cwd):
    done = subprocess.run([sys.executable, EXAMPLES / script, *args], cwd=cwd, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


@pytest.mark.parametrize(
    "script, args, expected_lines",
    [
        ("multiplicities.py", [], ["(x-1)^3 (x+2)      1 x3, -2 x1"]),
        ("batch.py", ["--count", "300", "--workers", "2"],
         ["300 polynomials of degree 6, coefficients drawn from N(0, 1)", "  same roots in both runs: yes"]),
        ("dask_roots.py", ["--count", "20000", "--workers", "2", "--sample", "2000"],
         ["dashboard: http://", "2 workers, 2 threads; 20,000 polynomials of degree 6", "  cluster: ",
          "  roots found: ", "  one process, 1 thread: "]),
    ],
    ids=["multiplicities", "batch-small", "dask-small"],
)
def test_example_prints_what_it_promises(script, args, expected_lines, tmp_path):
    output = run_example(script, *args, cwd=tmp_path).splitlines()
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
