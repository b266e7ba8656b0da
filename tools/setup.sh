#!/usr/bin/env bash
# Installs what quorix needs on Debian 12 and builds the module into a venv in .venv, in four steps: the system
# packages, the pinned Python tools of tools/requirements-dev.txt, the package that the tests, benchmarks and
# tools share (testing/, editable), and the build of what tools/build-sources.sh lists. A step runs only when
# what it depends on changed since it last finished, and then prints one line on standard error; with nothing
# to do, set-up prints nothing and takes milliseconds.
set -euo pipefail
cd "$(dirname "$0")/.."

system_packages=(g++ pkg-config binutils patchelf python3-venv libboost-python1.74-dev libflint-dev libflint-arb-dev
                 libgtest-dev libgmock-dev)

# Each step's stamp in .venv/setup-stamps records the inputs of that step and of every step before it, so a
# change reruns its step and every later one, and deleting .venv starts over. A step deletes its stamp before
# it starts and writes it, whole, only after it succeeded: an interrupted or failed step is never taken for
# done.
stamps=.venv/setup-stamps

digest() {
  local sum
  sum=$(sha256sum)
  echo "${sum%% *}"
}

sources_digest() {
  # Outside a git checkout nothing tells which files are sources: build every time.
  if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "unversioned-$$-$RANDOM"
    return
  fi
  bash tools/build-sources.sh | xargs -0 -r sha256sum -- | digest
}

packages_key="${system_packages[*]}"
tools_key="$packages_key $(digest < tools/requirements-dev.txt)"
# Editable: only its metadata is installed, so only that file makes it stale.
testing_key="$tools_key $(digest < testing/pyproject.toml)"
build_key="$testing_key $(sources_digest)"

up_to_date() {
  local recorded=""
  if [ -f "$stamps/$1" ]; then IFS= read -r recorded < "$stamps/$1" || true; fi
  [ "$recorded" = "$2" ]
}

up_to_date packages "$packages_key" && up_to_date tools "$tools_key" && up_to_date testing "$testing_key" &&
  up_to_date build "$build_key" && exit 0

mkdir -p "$stamps"
# One set-up at a time in this venv; one that waited finds the steps done by the other.
exec 9>"$stamps/lock"
flock 9

# step NAME KEY MESSAGE COMMAND...: runs COMMAND unless the stamp NAME records KEY.
step() {
  local name=$1 key=$2 message=$3
  shift 3
  up_to_date "$name" "$key" && return 0
  echo "setup: $message" >&2
  rm -f "$stamps/$name"
  "$@"
  printf '%s\n' "$key" > "$stamps/$name.new"
  mv -f "$stamps/$name.new" "$stamps/$name"
}

pip_install() {
  # pip's warning about a site-wide wheel folder that does not exist is noise here; pip's exit status is kept.
  .venv/bin/python -m pip install -q --disable-pip-version-check "$@" 2>&1 |
    { grep -v '^WARNING: Location' >&2 || true; }
}

install_tools() {
  # A venv whose creation was interrupted may lack pip: creating it again over it completes it.
  .venv/bin/python -m pip --version >/dev/null 2>&1 || python3 -m venv .venv
  # pip byte-compiles one file after another, a third of the first run; compileall does it on every core.
  # Like pip, it leaves a module that does not compile for its import to report.
  pip_install --no-compile -r tools/requirements-dev.txt
  .venv/bin/python -m compileall -q -j0 .venv/lib >/dev/null || true
}

install_testing() {
  # Its build backend (flit_core) is pinned among the tools, so nothing is fetched here.
  pip_install --no-build-isolation --no-deps -e testing
}

build() {
  # The build tools (meson, ninja) come from the venv, so the module builds without reaching out again. The
  # build directory is kept, so a rebuild compiles only what changed.
  # meson cannot reconfigure a build directory with an option that did not exist when it was set up: such a
  # directory starts over.
  local options=build/wheel/meson-info/intro-buildoptions.json
  if [ -f "$options" ] && ! grep -q '"quorix_module"' "$options"; then rm -rf build/wheel; fi
  # quorix_module=enabled: the system packages above include Boost.Python, so a build without the quorix
  # module is an error here, never a silent skip.
  PATH="$PWD/.venv/bin:$PATH" pip_install --no-build-isolation -Cbuild-dir=build/wheel \
    -Csetup-args=-Dquorix_module=enabled .
  # -P: import the installed module, not a folder of the same name in the source tree.
  .venv/bin/python -P -c 'import quorix' || { echo "setup: quorix did not install" >&2; exit 1; }
}

step packages "$packages_key" "checking system packages (apt)" \
  bash tools/ensure-packages.sh "${system_packages[@]}"
step tools "$tools_key" "Python tools into .venv (tools/requirements-dev.txt)" install_tools
step testing "$testing_key" "the shared test package into .venv (testing/)" install_testing
step build "$build_key" "building quorix into .venv" build
