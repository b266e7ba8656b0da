"""The quorix_module build option: `auto` builds quorix_array alone where Boost.Python is missing and says so
in one line; `disabled` never builds quorix; `enabled` (what the project's scripts and CI pass) fails without
Boost.Python instead of skipping the module. Checked on meson's set-up of the source tree, with Boost hidden
by pointing meson's Boost search at an empty folder."""

import json
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
MESON = shutil.which("meson", path=str(pathlib.Path(sys.executable).parent)) or shutil.which("meson")
ALONE = "Message: quorix: building quorix_array alone, without the quorix module (PolySolver): Boost.Python"

pytestmark = pytest.mark.skipif(MESON is None, reason="meson is not installed")


def set_up(tmp_path, option, boost_hidden):
    env = dict(os.environ, PATH=f"{pathlib.Path(sys.executable).parent}{os.pathsep}{os.environ['PATH']}")
    if boost_hidden:
        (tmp_path / "no-boost").mkdir()
        env["BOOST_ROOT"] = str(tmp_path / "no-boost")
    build = tmp_path / "build"
    done = subprocess.run(
        [MESON, "setup", str(build), f"-Dquorix_module={option}"],
        cwd=ROOT,
        env=env,
        capture_output=True,
        text=True,
        timeout=300,
    )
    targets = set()
    if done.returncode == 0:
        introspected = subprocess.run(
            [MESON, "introspect", "--targets", str(build)], check=True, capture_output=True, text=True
        )
        targets = {target["name"].split(".")[0] for target in json.loads(introspected.stdout)}
    return done, targets


@pytest.mark.parametrize(
    "option, boost_hidden, quorix_built, says",
    [
        ("auto", False, True, None),
        ("auto", True, False, ALONE + " for Python 3.11 not found"),
        ("disabled", False, False, ALONE + " for Python 3.11 not asked for"),
    ],
    ids=["auto-with-boost", "auto-without-boost", "disabled"],
)
def test_quorix_array_alone_where_boost_python_is_missing(tmp_path, option, boost_hidden, quorix_built, says):
    done, targets = set_up(tmp_path, option, boost_hidden)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "_core" in targets and ("quorix" in targets) == quorix_built
    said = [line for line in done.stdout.splitlines() if line.startswith("Message: quorix:")]
    assert said == ([says.replace("3.11", f"{sys.version_info.major}.{sys.version_info.minor}")] if says else [])


def test_enabled_fails_without_boost_python(tmp_path):
    done, _ = set_up(tmp_path, "enabled", boost_hidden=True)
    assert done.returncode != 0
    assert 'Dependency "boost" not found' in done.stdout + done.stderr
