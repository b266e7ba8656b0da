import os
import pathlib

import pytest
from hypothesis import settings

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


@pytest.fixture(scope="module")
def outside_the_tree(tmp_path_factory):
    """A directory without the sources, so that mypy can only find the stubs that the install put in place."""
    return tmp_path_factory.mktemp("outside_the_tree")
