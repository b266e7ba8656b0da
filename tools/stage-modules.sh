#!/usr/bin/env bash
# Lays out the two extension modules of an instrumented meson build directory (tools/sanitize.sh,
# tools/tsan.sh) as an importable tree DIR/site: quorix's module, and the package quorix_array with that
# build's _core beside links to the package's Python files. Then imports both from it, with LD_PRELOAD set to
# PRELOAD (the sanitizer runtime), and fails unless both come from DIR/site: a run that silently took the
# uninstrumented modules from the venv would report nothing and prove nothing.
#   bash tools/stage-modules.sh DIR PRELOAD       (prints DIR/site as an absolute path)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1 preload=$2
site="$PWD/$dir/site"
suffix=$(.venv/bin/python -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
rm -rf "$site"
mkdir -p "$site/quorix_array"
ln -s "$PWD/$dir/quorix$suffix" "$site/quorix$suffix"
ln -s "$PWD/$dir/_core$suffix" "$site/quorix_array/_core$suffix"
for file in src/quorix_array/*.py src/quorix_array/cli src/quorix_array/py.typed src/quorix_array/_core.pyi; do
  ln -s "$PWD/$file" "$site/quorix_array/${file##*/}"
done
# -P: the working directory stays off sys.path.
LD_PRELOAD="$preload" PYTHONPATH="$site" .venv/bin/python -P -c '
import sys
import quorix, quorix_array._core
for module in (quorix, quorix_array._core):
    if not module.__file__.startswith(sys.argv[1] + "/"):
        sys.exit(f"stage-modules: {module.__name__} comes from {module.__file__}, not from {sys.argv[1]}")
' "$site"
echo "$site"
