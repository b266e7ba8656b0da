import pathlib

import pytest
from hypothesis import settings

# Exact expected outputs, computed independently of this code (one JSON record a line).
GOLDEN = pathlib.Path(__file__).resolve().parents[1] / "data" / "solves.jsonl"

# No deadline: a solve's time varies with the input and under the sanitizers, and timing is no invariant.
# Every run, local or CI, replays the same examples, so a failure is reproducible and never a flake; the
# example database is off, so a failure once found locally does not make later runs differ from CI's. New
# examples are sought only on request: pytest --hypothesis-profile=explore (print_blob: how to replay one).
settings.register_profile("derandomized", deadline=None, derandomize=True, database=None, print_blob=True)
settings.register_profile("explore", deadline=None, print_blob=True)
settings.load_profile("derandomized")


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
