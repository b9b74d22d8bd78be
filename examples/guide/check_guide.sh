#!/usr/bin/env bash
# Keeps the user's guide and its example files one source. In GUIDE, a line
#
#   <!-- include: PATH -->          (the whole file)
#   <!-- include: PATH NAME -->     (the part between "guide: NAME" and
#                                    the next "guide: end" markers)
#
# is followed by a fenced block that must equal that text (PATH relative to
# ROOT, the part dedented to its marker's indentation).
#
#   examples/guide/check_guide.sh ROOT GUIDE            checks, lists what differs
#   examples/guide/check_guide.sh --update ROOT GUIDE   rewrites the blocks
set -uo pipefail

update=0
if [ "${1:-}" = "--update" ]; then
  update=1
  shift
fi
root=${1:?usage: $0 [--update] ROOT GUIDE}
guide=${2:?usage: $0 [--update] ROOT GUIDE}

# The text an include names, on stdout; fails when the file or part is missing.
extract() {
  local path=$root/$1 name=${2:-}
  [ -f "$path" ] || { echo "check_guide: no file $1" >&2; return 1; }
  if [ -z "$name" ]; then
    cat "$path"
    return 0
  fi
  awk -v name="$name" '
    !inside && $0 ~ "^[ \t]*/\\* guide: " name " \\*/[ \t]*$" {
      inside = 1; found = 1; match($0, /^[ \t]*/); indent = RLENGTH; next
    }
    inside && $0 ~ /^[ \t]*\/\* guide: end \*\/[ \t]*$/ { inside = 0; next }
    inside { print substr($0, 1, indent) ~ /^[ \t]*$/ ? substr($0, indent + 1) : $0 }
    END { exit found ? 0 : 1 }' "$path" || { echo "check_guide: no part '$name' in $1" >&2; return 1; }
}

out=$(mktemp)
trap 'rm -f "$out"' EXIT
failed=0
includes=0
state=text   # text, fence (the line after an include), block (inside it)
while IFS= read -r line || [ -n "$line" ]; do
  case $state in
  text)
    printf '%s\n' "$line" >>"$out"
    if [[ $line =~ ^\<\!--\ include:\ ([^ ]+)(\ ([^ ]+))?\ --\>$ ]]; then
      file=${BASH_REMATCH[1]}
      part=${BASH_REMATCH[3]}
      includes=$((includes + 1))
      state=fence
    fi
    ;;
  fence)
    printf '%s\n' "$line" >>"$out"
    if [[ $line != '```'* ]]; then
      echo "check_guide: the include of $file $part is not followed by a fenced block" >&2
      failed=1
      state=text
      continue
    fi
    block=$(mktemp)
    state=block
    ;;
  block)
    if [ "$line" = '```' ]; then
      if want=$(extract "$file" "$part"); then
        if [ "$want" != "$(cat "$block")" ]; then
          echo "check_guide: the block of $file $part differs from the file:" >&2
          diff <(printf '%s\n' "$want") "$block" >&2
          failed=1
        fi
        printf '%s\n' "$want" >>"$out"
      else
        failed=1
        cat "$block" >>"$out"
      fi
      rm -f "$block"
      printf '%s\n' "$line" >>"$out"
      state=text
    else
      printf '%s\n' "$line" >>"$block"
    fi
    ;;
  esac
done <"$guide"

if [ "$state" != text ]; then
  echo "check_guide: unterminated block at the end of $guide" >&2
  exit 1
fi
if [ "$includes" -eq 0 ]; then
  echo "check_guide: $guide includes no example" >&2
  exit 1
fi
if [ "$update" -eq 1 ]; then
  cp "$out" "$guide"
  exit 0
fi
exit "$failed"
