import pathlib

import pytest

GOLDEN = pathlib.Path(__file__).resolve().parents[3] / "shared" / "golden" / "solves.jsonl"


def pytest_report_header(config):
    import quorix

    return f"quorix from {quorix.__file__}"


@pytest.fixture
def golden_path():
    return GOLDEN
