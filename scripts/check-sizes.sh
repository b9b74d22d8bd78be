#!/usr/bin/env bash
# Keeps the library's code readable whole: no source file over 1,500 lines,
# no folder over 30 source files, no function over 150 lines (from its
# signature to its closing brace, as Universal Ctags sees it). Prints what
# breaks a limit.
# Usage: check-sizes.sh [REPOSITORY]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
readonly max_file_lines=1500 max_folder_files=30 max_function_lines=150
ctags=$(command -v ctags-universal || command -v ctags || true)
[ -n "$ctags" ] && "$ctags" --version 2>/dev/null | grep -q Universal ||
  { echo "check-sizes: Universal Ctags is not installed" >&2; exit 2; }
status=0
sources() { find core src -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) "$@"; }
long_files=$(sources -print0 | xargs -0 wc -l | awk -v max="$max_file_lines" '$2 != "total" && $1 > max')
if [ -n "$long_files" ]; then
  echo "files over $max_file_lines lines:"; echo "$long_files"; status=1
fi
full_folders=$(sources -printf '%h\n' | sort | uniq -c | awk -v max="$max_folder_files" '$1 > max')
if [ -n "$full_folders" ]; then
  echo "folders over $max_folder_files source files:"; echo "$full_folders"; status=1
fi
long_functions=$("$ctags" -R --languages=C,C++ --kinds-C++=f --kinds-C=f --fields=+ne -x \
  --_xformat='%N|%F|%n|%{end}' core src 2>/dev/null |
  awk -F'|' -v max="$max_function_lines" '$4 != "" && $4 - $3 + 1 > max { print $4 - $3 + 1, $2 ":" $3, $1 }')
if [ -n "$long_functions" ]; then
  echo "functions over $max_function_lines lines:"; echo "$long_functions"; status=1
fi
[ "$status" = 0 ] && echo "check-sizes: within every limit"
exit "$status"
