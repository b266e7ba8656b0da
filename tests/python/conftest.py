import os
import pathlib
import sys

import pytest
from hypothesis import settings

# The named polynomials of tests/corpus.py, shared with the benchmarks.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))

# Exact expected outputs, computed independently of this code (one JSON record a line).
GOLDEN = pathlib.Path(__file__).resolve().parents[1] / "data" / "solves.jsonl"

# No deadline: a solve's time varies with the input and under the sanitizers, and timing is no invariant.
# CI replays the same examples every run, so a failure there is reproducible and not a flake.
settings.register_profile("dev", deadline=None)
settings.register_profile("ci", deadline=None, derandomize=True, print_blob=True)
settings.load_profile("ci" if os.environ.get("CI") == "true" else "dev")


def pytest_report_header(config):
    import quorix

    return f"quorix from {quorix.__file__}"


@pytest.fixture
def golden_path():
    return GOLDEN
