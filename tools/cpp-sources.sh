#!/usr/bin/env bash
# Lists, NUL-separated, the C++ sources that clang-format keeps: every .cpp and .hpp file git tracks or would
# track (untracked, not ignored), wherever it is, so that a new one is formatted without being named.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z --cached --others --exclude-standard --deduplicate -- '*.cpp' '*.hpp' |
  while IFS= read -r -d '' file; do
    if [ -f "$file" ]; then printf '%s\0' "$file"; fi
  done
