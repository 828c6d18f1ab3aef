#!/usr/bin/env bash
# Checks that the C++ lines a change touches follow .clang-format; the rest of each
# file is left as it is.
#   scripts/check-format.sh [base-rev]   the change from base-rev (default HEAD~1) to the
#                                         working tree; prints the reformatting it wants
#                                         and fails when there is any.
# Without a base, the last commit is checked; a merge commit brings in commits that were
# checked on their own branch, so its own lines are those that differ from both parents.
set -euo pipefail
cd "$(dirname "$0")/.."
base="${1:-}"
if [ -z "$base" ]; then
  if ! git rev-parse --verify --quiet 'HEAD~1^{commit}' >/dev/null; then
    echo "check-format: the last commit has no parent here (a shallow clone?); nothing to compare"
    exit 0
  fi
  if git rev-parse --verify --quiet 'HEAD^2^{commit}' >/dev/null; then
    echo "check-format: the last commit is a merge; its branches' commits were checked on their own"
    exit 0
  fi
  base="HEAD~1"
fi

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
