#!/usr/bin/env bash
# Checks that every C and C++ source of the repository is laid out as
# .clang-format says, so that layout never shows up in a review. Prints the
# files that differ; `scripts/check-format.sh --fix` lays them out.
# Usage: check-format.sh [--fix] [REPOSITORY]
set -euo pipefail
fix=0
if [ "${1:-}" = "--fix" ]; then
  fix=1
  shift
fi
cd "${1:-$(dirname "$0")/..}"
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 2; }
mapfile -d '' files < <(find bench core examples fuzz include src tests \
  \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "$fix" = 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" clang-format -i
  exit 0
fi
bad=$(printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" clang-format --dry-run 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
  echo "not laid out as .clang-format says (scripts/check-format.sh --fix lays them out):"
  echo "$bad"
  exit 1
fi
echo "check-format: ${#files[@]} files laid out"
