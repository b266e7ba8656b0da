"""The distribution: `python -m build` makes an sdist and a wheel, and the wheel installs into a fresh venv
where the module imports, outside the source tree, with its stub beside it."""

import ast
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

try:
    import tomllib
except ModuleNotFoundError:  # Python before 3.11
    import tomli as tomllib

import numpy as np
import pytest
from packaging.requirements import Requirement
from packaging.utils import canonicalize_name

ROOT = pathlib.Path(__file__).resolve().parents[2]
VERSION = importlib.metadata.version("quorix")
MODULE_FILE = "quorix" + sysconfig.get_config_var("EXT_SUFFIX")
STUB_FILES = ["quorix.pyi", "quorix-stubs/__init__.pyi"]
ARRAY_FILES = [
    f"quorix_array/{name}"
    for name in (
        "__init__.py",
        "py.typed",
        "_core.pyi",
        "_core" + sysconfig.get_config_var("EXT_SUFFIX"),
        "dask.py",
        "cli/__init__.py",
        "cli/__main__.py",
        "cli/arguments.py",
        "cli/checks.py",
        "cli/progress.py",
        "cli/sinks.py",
        "cli/sources.py",
        "_validate.py",
    )
]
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
    """Every tracked file that the build reads (tools/build-sources.sh, as set-up decides when to rebuild), and
    the readme and licence that the metadata names."""
    with tarfile.open(dist / f"quorix-{VERSION}.tar.gz") as archive:
        names = {name.split("/", 1)[1] for name in archive.getnames() if "/" in name}
    listed = run(["bash", ROOT / "tools" / "build-sources.sh", "--tracked"]).split("\0")
    project = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]
    needed = {name for name in listed if name} | {"PKG-INFO", project["readme"], *project["license-files"]}
    assert {"meson.build", "roots/all_roots.cpp", "batch/root_rows.cpp", "src/quorix_array/__init__.py"} <= needed
    assert sorted(needed - names) == [], "missing from the sdist, which is made from the last commit"


def test_wheel_installs_into_a_fresh_venv_and_imports_outside_the_tree(dist, tmp_path):
    environment = tmp_path / "venv"
    venv.create(environment, with_pip=False)  # this environment's pip installs into it, which is quicker
    python = environment / "bin" / "python"
    run(
        [
            sys.executable,
            "-m",
            "pip",
            "--python",
            python,
            "install",
            "--no-index",
            "--no-deps",
            "--quiet",
            "--disable-pip-version-check",
            *dist.glob("*.whl"),
        ]
    )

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
    probe = (
        "import json, quorix_array\n"
        "roots, counts = quorix_array.poly_solve([[1, 0, -3, 2]], threads=2)\n"
        "print(json.dumps({'file': quorix_array.__file__, 'version': quorix_array.__version__,"
        " 'counts': counts.tolist(), 'roots': [repr(r) for r in roots[0].tolist()]}))\n"
    )
    report = json.loads(run([python, "-c", probe], cwd=away, env=dict(clean, PYTHONPATH=str(lent))))
    assert pathlib.Path(report["file"]) == installed.parent / "quorix_array" / "__init__.py"
    assert report["version"] == VERSION
    assert report["counts"] == [3] and report["roots"] == ["(1+0j)", "(1+0j)", "(-2+0j)"]

    # The wheel's console script, numpy lent as above: a negative exponent needs no --, and the degree is
    # that of 2x + 4 once the zero in front is dropped.
    for arguments, lines in (
        (["1", "-1e-3"], ["0.001+0j", "1 root of a polynomial of degree 1"]),
        (["0", "2", "4"], ["-2+0j", "1 root of a polynomial of degree 1"]),
    ):
        shown = run([environment / "bin" / "quorix-roots", *arguments], cwd=away, env=dict(clean, PYTHONPATH=str(lent)))
        assert shown.splitlines() == lines


def project_requirements():
    """The requirements of pyproject.toml: the build's, and each extra's with the extras it names of quorix
    itself (``quorix[plot,dask]``) spelled out, the package's own dependencies included."""
    pyproject = tomllib.loads((ROOT / "pyproject.toml").read_text())
    project = pyproject["project"]

    def spelled_out(extra):
        for text in project["optional-dependencies"][extra]:
            requirement = Requirement(text)
            if canonicalize_name(requirement.name) == "quorix":
                for named in sorted(requirement.extras):
                    yield from spelled_out(named)
            else:
                yield requirement

    dependencies = [Requirement(text) for text in project["dependencies"]]
    extras = {extra: dependencies + list(spelled_out(extra)) for extra in project["optional-dependencies"]}
    return [Requirement(text) for text in pyproject["build-system"]["requires"]], extras


def pins():
    lines = (ROOT / "tools" / "requirements-dev.txt").read_text().splitlines()
    pinned = [Requirement(line.split("#")[0]) for line in lines if line.split("#")[0].strip()]
    return {canonicalize_name(requirement.name): requirement for requirement in pinned}


def test_the_pins_are_what_the_build_and_the_extras_name():
    build, extras = project_requirements()
    pinned = pins()
    assert all(str(pin.specifier).startswith("==") for pin in pinned.values()), pinned
    named = build + [requirement for requirements in extras.values() for requirement in requirements]
    named = [requirement for requirement in named if requirement.marker is None or requirement.marker.evaluate()]
    # The dev extra installs what the pins install; the pins hold nothing the project leaves out.
    assert {
        canonicalize_name(requirement.name)
        for requirement in build + extras["dev"]
        if requirement.marker is None or requirement.marker.evaluate()
    } == set(pinned)
    for requirement in named:
        pin = pinned[canonicalize_name(requirement.name)]
        version = next(iter(pin.specifier)).version
        assert requirement.specifier.contains(version), (str(requirement), str(pin))
        assert requirement.extras <= pin.extras, (str(requirement), str(pin))


def test_the_test_extra_brings_every_module_that_the_suite_and_the_examples_import():
    sources = [*(ROOT / "tests").rglob("*.py"), *(ROOT / "examples").glob("*.py")]
    imported = set()
    for source in sources:
        for node in ast.walk(ast.parse(source.read_text())):
            if isinstance(node, ast.Import):
                imported |= {alias.name.split(".")[0] for alias in node.names}
            elif isinstance(node, ast.ImportFrom) and node.module and not node.level:
                imported.add(node.module.split(".")[0])
    # The project's own modules: the package, and the scripts and helpers of the checkout (not the package's
    # submodules under src/, whose names, such as dask, are those of other distributions).
    own = {"quorix", "quorix_array"} | {
        path.parent.name if path.name == "__init__.py" else path.stem
        for path in ROOT.rglob("*.py")
        if not {".venv", "build", "src"} & set(path.relative_to(ROOT).parts)
    }
    third_party = imported - set(sys.stdlib_module_names) - own
    _, extras = project_requirements()
    brought = {canonicalize_name(requirement.name) for requirement in extras["test"]}
    distributions = importlib.metadata.packages_distributions()
    # A module of a distribution not installed here (tomli, before Python 3.11) is known by its own name.
    missing = {
        module
        for module in third_party
        if canonicalize_name(module) not in brought
        and not {canonicalize_name(name) for name in distributions.get(module, [])} & brought
    }
    assert third_party and not missing


@pytest.mark.parametrize(
    "folder", [".", "tests/python", "examples", "/"], ids=["checkout root", "tests", "examples", "/"]
)
def test_the_venv_imports_the_installed_package_from_any_folder(folder):
    # From the checkout's root the folder is first on sys.path: the sources under src/ are out of its way.
    probe = "import json, quorix, quorix_array\nprint(json.dumps([quorix.__file__, quorix_array.__file__]))\n"
    clean = {name: value for name, value in os.environ.items() if name not in ("PYTHONPATH", "PYTHONHOME")}
    files = json.loads(run([sys.executable, "-c", probe], cwd=ROOT / folder, env=clean))
    installed = pathlib.Path(sysconfig.get_paths()["platlib"])
    assert all(pathlib.Path(file).is_relative_to(installed) for file in files), files


def test_the_source_folder_says_it_is_not_the_installed_package():
    done = subprocess.run(
        [sys.executable, "-c", "import quorix_array"], cwd=ROOT / "src", capture_output=True, text=True
    )
    assert done.returncode == 1
    assert "this looks like the source folder (src/quorix_array), not the installed package" in done.stderr
