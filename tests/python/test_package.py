"""The distribution: `python -m build` makes an sdist and a wheel, and the wheel installs into a fresh venv
where the module imports, outside the source tree, with its stub beside it."""
import email.parser
import importlib.metadata
import json
import os
import pathlib
import subprocess
import sys
import sysconfig
import tarfile
import venv
import zipfile

import numpy as np
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
VERSION = importlib.metadata.version("quorix")
MODULE_FILE = "quorix" + sysconfig.get_config_var("EXT_SUFFIX")
STUB_FILES = ["quorix.pyi", "quorix-stubs/__init__.pyi"]
ARRAY_FILES = [f"quorix_array/{name}" for name in
               ("__init__.py", "py.typed", "_core.pyi", "_core" + sysconfig.get_config_var("EXT_SUFFIX"), "dask.py",
                "cli/__init__.py", "cli/__main__.py", "cli/arguments.py", "cli/checks.py", "cli/progress.py",
                "cli/sinks.py", "cli/sources.py")]
PYTHON_TAG = f"cp{sys.version_info.major}{sys.version_info.minor}"


def run(command, **kwargs):
    done = subprocess.run([str(part) for part in command], capture_output=True, text=True, **kwargs)
    assert done.returncode == 0, f"{command} failed:\n{done.stdout}\n{done.stderr}"
    return done.stdout


@pytest.fixture(scope="module")
def dist(tmp_path_factory):
    """The sdist and the wheel, built once from the source tree with the build tools of this environment."""
    if not (ROOT / ".git").exists():
        pytest.skip("the sdist is made from a git checkout")
    outdir = tmp_path_factory.mktemp("dist")
    run([sys.executable, "-m", "build", "--sdist", "--wheel", "--no-isolation", "--outdir", outdir, ROOT])
    return outdir


def test_wheel_holds_the_module_its_stubs_and_metadata(dist):
    wheel = dist / f"quorix-{VERSION}-{PYTHON_TAG}-{PYTHON_TAG}-linux_x86_64.whl"
    assert wheel.exists(), sorted(path.name for path in dist.iterdir())
    info = f"quorix-{VERSION}.dist-info"
    with zipfile.ZipFile(wheel) as archive:
        assert sorted(archive.namelist()) == sorted(
            [MODULE_FILE, *STUB_FILES, *ARRAY_FILES]
            + [f"{info}/{name}" for name in ("METADATA", "WHEEL", "RECORD", "entry_points.txt", "licenses/LICENSE")]
        )
        metadata = email.parser.Parser().parsestr(archive.read(f"{info}/METADATA").decode())
        entry_points = archive.read(f"{info}/entry_points.txt").decode()
    assert metadata["License-Expression"] == "MIT"
    assert metadata["Requires-Python"] == ">=3.9"
    assert "Boost.Python 1.74" in metadata["Summary"] and "libboost-python1.74-dev" in metadata["Summary"]
    assert {"plot", "dask"} <= set(metadata.get_all("Provides-Extra"))
    assert "[console_scripts]\nquorix-roots = quorix_array.cli:main" in entry_points


def test_sdist_holds_what_a_build_needs(dist):
    with tarfile.open(dist / f"quorix-{VERSION}.tar.gz") as archive:
        names = {name.split("/", 1)[1] for name in archive.getnames() if "/" in name}
    needed = {"PKG-INFO", "pyproject.toml", "meson.build", "meson.options", "LICENSE", "README.md", "stubs/quorix.pyi",
              "solver/quorix_oo_1.hpp", "solver/quorix_oo_1.cpp", "binding/Interface.cpp", "binding/exports.map",
              "batch/row_driver.hpp", "batch/row_driver.cpp", "batch/poly_rows.hpp", "batch/poly_rows.cpp",
              "binding/ArrayModule.cpp", "binding/array_exports.map", "src/quorix_array/__init__.py",
              "src/quorix_array/py.typed", "src/quorix_array/_core.pyi", "src/quorix_array/cli/__init__.py",
              "src/quorix_array/cli/sources.py", "src/quorix_array/cli/sinks.py", "text/number_text.cpp",
              "text/number_text.hpp", "batch/text_rows.cpp", "batch/text_rows.hpp",
              "src/quorix_array/dask.py", "common/interrupt.hpp"}
    assert needed <= names


def test_wheel_installs_into_a_fresh_venv_and_imports_outside_the_tree(dist, tmp_path):
    environment = tmp_path / "venv"
    venv.create(environment, with_pip=False)  # this environment's pip installs into it, which is quicker
    python = environment / "bin" / "python"
    run([sys.executable, "-m", "pip", "--python", python, "install", "--no-index", "--no-deps", "--quiet",
         "--disable-pip-version-check", *dist.glob("*.whl")])

    probe = (
        "import json, quorix\n"
        "roots = []\n"
        "count = quorix.PolySolver([1, 0, -3, 2]).poly_solve(False, False, roots)\n"
        "print(json.dumps({'file': quorix.__file__, 'count': count, 'roots': [repr(r) for r in roots]}))\n"
    )
    clean = {name: value for name, value in os.environ.items() if name not in ("PYTHONPATH", "PYTHONHOME")}
    away = tmp_path / "elsewhere"
    away.mkdir()
    report = json.loads(run([python, "-c", probe], cwd=away, env=clean))

    installed = pathlib.Path(report["file"])
    assert installed.name == MODULE_FILE
    assert installed.is_relative_to(environment)
    assert report["count"] == 3 and report["roots"] == ["(1+0j)", "(1+0j)", "(-2+0j)"]
    stub_source = (ROOT / "stubs" / "quorix.pyi").read_text()
    for stub in STUB_FILES:
        assert (installed.parent / stub).read_text() == stub_source

    # quorix_array from the same wheel; numpy, its dependency, is lent from this environment alone.
    lent = tmp_path / "lent"
    lent.mkdir()
    numpy_home = pathlib.Path(np.__file__).parent
    for folder in numpy_home.parent.glob("numpy*"):
        if folder.is_dir() and not folder.name.endswith(".dist-info"):
            (lent / folder.name).symlink_to(folder)
    probe = ("import json, quorix_array\n"
             "roots, counts = quorix_array.poly_solve([[1, 0, -3, 2]], threads=2)\n"
             "print(json.dumps({'file': quorix_array.__file__, 'version': quorix_array.__version__,"
             " 'counts': counts.tolist(), 'roots': [repr(r) for r in roots[0].tolist()]}))\n")
    report = json.loads(run([python, "-c", probe], cwd=away, env=dict(clean, PYTHONPATH=str(lent))))
    assert pathlib.Path(report["file"]) == installed.parent / "quorix_array" / "__init__.py"
    assert report["version"] == VERSION
    assert report["counts"] == [3] and report["roots"] == ["(1+0j)", "(1+0j)", "(-2+0j)"]

    # The wheel's console script, numpy lent as above: a negative exponent needs no --, and the degree is
    # that of 2x + 4 once the zero in front is dropped.
    for arguments, lines in ((["1", "-1e-3"], ["0.001+0j", "1 root of a polynomial of degree 1"]),
                             (["0", "2", "4"], ["-2+0j", "1 root of a polynomial of degree 1"])):
        shown = run([environment / "bin" / "quorix-roots", *arguments], cwd=away, env=dict(clean, PYTHONPATH=str(lent)))
        assert shown.splitlines() == lines
