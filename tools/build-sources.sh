#!/usr/bin/env bash
# Lists, NUL-separated, what the build reads: every file git tracks or would track (untracked, not ignored),
# apart from what only tests, benchmarks, examples, CI and documentation read. A new source file or folder
# counts without being named here. With --tracked, only the files git tracks: what an sdist of the checkout
# holds. A tracked file deleted from the tree is left out.
#   bash tools/build-sources.sh [--tracked]
set -euo pipefail
cd "$(dirname "$0")/.."
untracked=(--others --exclude-standard)
if [ "${1-}" = --tracked ]; then untracked=(); fi
git ls-files -z --cached "${untracked[@]}" --deduplicate -- . ':(exclude)tests' ':(exclude)testing' \
    ':(exclude)bench' ':(exclude)examples' ':(exclude).ci' ':(exclude)docs' ':(exclude)*.md' |
  while IFS= read -r -d '' file; do
    if [ -f "$file" ]; then printf '%s\0' "$file"; fi
  done
