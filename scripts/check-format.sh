#!/usr/bin/env bash
# Checks that the C++ lines a change touches follow .clang-format; the rest of each
# file is left as it is.
#   scripts/check-format.sh [base-rev]   the change from base-rev (default HEAD~1) to the
#                                         working tree; prints the reformatting it wants
#                                         and fails when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."
base="${1:-HEAD~1}"

diff_tool=""
for candidate in clang-format-diff-14 /usr/share/clang/clang-format-14/clang-format-diff.py; do
  if command -v "$candidate" >/dev/null 2>&1; then
    diff_tool="$candidate"
    break
  fi
done
if [ -z "$diff_tool" ]; then
  echo "check-format: clang-format-diff-14 not found (Debian package clang-format-14)" >&2
  exit 2
fi
if ! git rev-parse --verify --quiet "$base^{commit}" >/dev/null; then
  echo "check-format: no revision $base" >&2
  exit 2
fi

wanted="$(git diff -U0 --no-color "$base" -- '*.cpp' '*.h' | "$diff_tool" -p1 -binary clang-format-14)"
if [ -n "$wanted" ]; then
  printf '%s\n' "$wanted"
  echo "check-format: the lines above changed since $base do not follow .clang-format" >&2
  exit 1
fi
echo "check-format: the C++ lines changed since $base follow .clang-format"
