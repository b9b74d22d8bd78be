#!/usr/bin/env bash
# Every public header compiles on its own, with nothing but the public
# include directory, as C99 and as C++: it includes what it uses and reaches
# nothing private. The sequence template is also instantiated once in its
# include form, as its documentation shows, so the generated declarations
# and definitions are checked in both languages too.
set -uo pipefail
cc="$1"; cxx="$2"; include_dir="$3"
flags=(-fsyntax-only -Wall -Wextra -Wpedantic -Werror -I"$include_dir")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The documented instantiation of a template header, or nothing.
prelude() {
  case "$1" in
    dds_c/generic/dds_c_sequence_TSeq.h)
      printf '#define T DDS_Long\n#define TSeq CheckSeq\n#define TSEQ_HAS_EQUALS\n' ;;
    dds_c/generic/dds_c_sequence_TSeq_impl.h)
      printf '#define T DDS_Long\n#define TSeq CheckSeq\n#define TSEQ_HAS_EQUALS\n'
      printf '#include "dds_c/generic/dds_c_sequence_TSeq.h"\n'
      printf '#define T DDS_Long\n#define TSeq CheckSeq\n#define TSEQ_HAS_EQUALS\n' ;;
  esac
}

failed=0
checked=0
for path in "$include_dir"/dds_c/*.h "$include_dir"/dds_c/generic/*.h; do
  header=${path#"$include_dir"/}
  for variant in alone instance; do
    if [ "$variant" = instance ] && [ -z "$(prelude "$header")" ]; then
      continue
    fi
    source="$work/check.c"
    { [ "$variant" = instance ] && prelude "$header"; printf '#include "%s"\n' "$header"
      printf 'typedef int header_check_not_empty;\n'; } > "$source"
    for lang in c c++; do
      if [ "$lang" = c ]; then
        out=$("$cc" -x c -std=c99 "${flags[@]}" "$source" 2>&1)
      else
        out=$("$cxx" -x c++ -std=c++11 "${flags[@]}" "$source" 2>&1)
      fi
      if [ $? -ne 0 ]; then
        echo "FAIL $header ($variant, $lang):"
        printf '%s\n' "$out" | head -20
        failed=$((failed + 1))
      fi
      checked=$((checked + 1))
    done
  done
done
echo "$((checked - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
