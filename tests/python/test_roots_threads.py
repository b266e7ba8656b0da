"""One polynomial of high degree on several threads: its sweeps and its certificate are shared out in blocks
fixed by the degree alone, so every thread count gives the same bits, and all the roots are there."""

import numpy as np
import pytest

import quorix_array

# Beyond the degree from which a row's work is shared (1024), and one below it.
DEGREES = [1023, 1100]


@pytest.fixture(scope="module", params=DEGREES, ids=lambda d: f"degree{d}")
def row_and_roots(request):
    row = np.random.default_rng(request.param).standard_normal(request.param + 1)
    return row, quorix_array.roots(row, threads=1, return_radii=True)


@pytest.mark.threaded  # quorix_array on several threads: tools/tsan.sh runs these
@pytest.mark.parametrize("threads", [2, 5, 16])
def test_every_thread_count_gives_the_same_bits(row_and_roots, threads):
    row, (found, radii) = row_and_roots
    again, again_radii = quorix_array.roots(row, threads=threads, return_radii=True)
    assert again.tobytes() == found.tobytes()
    assert again_radii.tobytes() == radii.tobytes()


def test_every_root_is_found(row_and_roots):
    # numpy's eigenvalues as the independent reference: each of its roots has one of ours next to it, and no
    # two of its roots share one (the conditioning of random normal rows keeps both within 1e-8). Not marked
    # threaded: those eigenvalues run on OpenBLAS's threads, whose copies ThreadSanitizer would report.
    row, (found, radii) = row_and_roots
    reference = np.roots(row)
    distance = np.abs(reference[:, None] - found[None, :])
    nearest = distance.argmin(axis=1)
    assert distance.min(axis=1).max() < 1e-8
    assert len(set(nearest.tolist())) == len(found)
    assert np.all(np.isfinite(radii)) and radii.max() < 1e-8
