"""The vector kernels of roots' sweeps, forced one at a time through QUORIX_KERNEL in a fresh process (the
kernel is chosen once per process): every one this CPU runs gives the scalar kernel's bits, and a name it
cannot run is refused by name."""

import os
import subprocess
import sys

import pytest

KERNELS = ["scalar", "sse2", "avx2", "avx512"]

# Degrees around and beyond one block of lanes, a row whose double sums leave the range of double, and a
# multiple root; the bytes of the roots and radii are printed as hex.
SCRIPT = """
import numpy as np, quorix_array
rng = np.random.default_rng(3)
rows = [rng.standard_normal(d + 1) for d in (7, 16, 17, 45, 260)]
rows.append(np.ldexp(rng.standard_normal(41), (np.arange(41) % 7) * 130 - 400))
rows.append(np.poly([0.5, 0.5, 0.5, -2, 3, 1e-3, 4, 4]))
for row in rows:
    found, radii = quorix_array.roots(row, return_radii=True)
    print(found.tobytes().hex(), radii.tobytes().hex())
"""


def run_with(kernel: str) -> subprocess.CompletedProcess:
    env = dict(os.environ, QUORIX_KERNEL=kernel)
    return subprocess.run([sys.executable, "-c", SCRIPT], env=env, capture_output=True, text=True, timeout=300)


@pytest.fixture(scope="module")
def scalar_output() -> str:
    result = run_with("scalar")
    assert result.returncode == 0, result.stderr
    return result.stdout


@pytest.mark.parametrize("kernel", KERNELS[1:])
def test_every_kernel_gives_the_scalar_bits(kernel, scalar_output):
    result = run_with(kernel)
    if result.returncode != 0 and "that this CPU supports" in result.stderr:
        pytest.skip(f"this CPU cannot run {kernel}")
    assert result.returncode == 0, result.stderr
    assert result.stdout == scalar_output


@pytest.mark.parametrize("name", ["bogus", "AVX2"])
def test_an_unknown_kernel_is_refused_by_name(name):
    result = run_with(name)
    assert result.returncode != 0
    assert f"QUORIX_KERNEL: expected one of scalar, sse2, avx2, avx512 that this CPU supports, got '{name}'" in (
        result.stderr
    )
