#!/usr/bin/env bash
# The layering checks on small trees made here: a clean tree passes, and
# each fault, laid into a fresh copy of it, fails with the line that names
# it. Usage: check_layering_test.sh SCRIPTS_DIR [CXX]
set -u
scripts=$1
cxx=${2:-c++}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
t=$work/base

# put PATH LINE...: writes a file of the tree.
put() {
    mkdir -p "$(dirname "$t/$1")"
    local path=$1
    shift
    printf '%s\n' "$@" > "$t/$path"
}
# obj SOURCE CODE: the object the build would make of SOURCE, from CODE.
obj() {
    local o=$t/build/CMakeFiles/dds_c_objs.dir/$1.o
    mkdir -p "$(dirname "$o")"
    printf '%s\n' "$2" | "$cxx" -x c++ -c -o "$o" - || exit 2
}

# The clean tree: every include and call points down or stays in its area,
# spelled every way the compiler accepts.
put scripts/layers.txt '# a comment' include core/base src/low 'src/left src/right' src/top src/peak \
    '' 'private src/top/inner src/top' 'generated Gen.h src/low' 'generated Gen.c src/low'
put scripts/layers-pending.txt '# nothing known'
put scripts/calls-pending.txt '# nothing known'
put include/pub/api.h '#pragma once' '#include "pub/types.h"'
put include/pub/types.h '#pragma once'
put core/base/Base.h '#include "pub/api.h"' '#include <stdio.h>'
put src/low/Low.h '#include "core/base/Base.h"'
put src/low/Low.cpp '#include "Low.h"' '  #  include "Gen.h"' '#include "../low/./Low.h"'
put src/left/Left.h '#include "src/low/Low.h"'
put src/right/Right.h '#include "src//low/Low.h"'
put src/top/Top.h '#include "src/left/Left.h"' '#include "src/right/Right.h"'
put src/top/Top.cpp '#include "src/top/inner/Inner.h"'
put src/top/inner/Inner.h '#include "../Top.h"'
put src/peak/Peak.cpp '#include "src/top/Top.h"'
put build/CMakeCache.txt 'CMAKE_BUILD_TYPE:STRING=Debug'
put build/generated/Gen.c
obj src/low/Low.cpp 'extern "C" int low_fn(void) { return 1; } namespace ns { int shared = 1; }'
obj src/top/Top.cpp 'extern "C" int low_fn(void); namespace ns { extern int shared; int up(int a) { return a + ns::shared + low_fn(); } }'
obj generated/Gen.c 'extern "C" int low_fn(void); extern "C" int gen_fn(void) { return low_fn(); }'
base=$t

# One function per case lays its fault into the copy at $t.
setup_clean() { :; }
setup_upward() { put src/low/Up.cpp '#include "src/top/Top.h"'; }
setup_odd_spelling() { put src/low/Up.cpp '#include "src//top/./inner/../Top.h"'; }
setup_same_floor() { put src/left/Left.cpp '#include "src/right/Right.h"'; }
setup_private() { put src/peak/Peek.cpp '#include "src/top/inner/Inner.h"'; }
setup_public_reaches_in() { put include/pub/bad.h '#include "core/base/Base.h"'; }
setup_unresolved() { put src/low/Lost.cpp '#include "src/low/Missing.h"'; }
setup_climbs_out() { put src/low/Out.cpp '#include "../../../../Low.h"'; }
setup_unknown_folder() { put src/new/New.cpp '#include "src/low/Low.h"'; }
setup_loose_file() { put src/Loose.cpp '#include "src/low/Low.h"'; }
setup_listed_twice() { echo src/low >> "$t/scripts/layers.txt"; }
setup_listed_missing() { echo src/gone >> "$t/scripts/layers.txt"; }
setup_known() { setup_upward; echo 'src/low/Up.cpp -> src/top/Top.h' >> "$t/scripts/layers-pending.txt"; }
setup_stale() { echo 'src/low/Low.cpp -> src/top/Top.h  # moved long ago' >> "$t/scripts/layers-pending.txt"; }
setup_malformed() { echo 'src/low/Low.cpp src/top/Top.h' >> "$t/scripts/layers-pending.txt"; }
setup_pruned() {
    setup_stale
    bash "$scripts/check-layering.sh" --prune "$t" > /dev/null
    grep -q 'nothing known' "$t/scripts/layers-pending.txt" || echo 'prune lost the comment'
}
setup_prune_keeps_failing() { setup_stale; setup_upward; }
setup_call_up() { obj src/low/Low.cpp 'extern "C" int top_fn(void); extern "C" int low_fn(void) { return top_fn(); }'
                  obj src/top/Top.cpp 'extern "C" int top_fn(void) { return 2; }'; }
setup_cxx_call_up() { obj src/low/Low.cpp 'namespace ns { int up(int); } extern "C" int low_fn(void) { return ns::up(1); }'; }
setup_data_up() { obj src/low/Low.cpp 'extern "C" int top_table[]; extern "C" int low_fn(void) { return top_table[0]; }'
                  obj src/top/Top.cpp 'extern "C" { int top_table[] = {1}; }'; }
setup_call_across() { obj src/left/Left.cpp 'extern "C" int right_fn(void); int left(void) { return right_fn(); }'
                      obj src/right/Right.cpp 'extern "C" int right_fn(void) { return 3; }'
                      put src/left/Left.cpp; put src/right/Right.cpp; }
setup_call_known() { setup_cxx_call_up; echo 'src/low/Low.cpp -> _ZN2ns2upEi' >> "$t/scripts/calls-pending.txt"; }
setup_call_stale() { echo 'src/top/Top.cpp -> _ZN2ns4gonebEv' >> "$t/scripts/calls-pending.txt"; }
setup_call_stale_optimised() { setup_call_stale; put build/CMakeCache.txt 'CMAKE_BUILD_TYPE:STRING=Release'; }
setup_gone_source() { setup_call_up; rm "$t/src/top/Top.cpp"; }

# case | checker and its options | exit status | a line of its output
cases=$(cat <<'EOF'
clean|layering|0|layering: ok (0 known inversions left in scripts/layers-pending.txt)
upward|layering|1|src/low/Up.cpp:1: includes "src/top/Top.h" = src/top/Top.h (src/top, floor 4) from src/low (floor 2)
odd_spelling|layering|1|src/low/Up.cpp:1: includes "src//top/./inner/../Top.h" = src/top/Top.h (src/top, floor 4) from src/low (floor 2)
same_floor|layering|1|src/left/Left.cpp:1: includes "src/right/Right.h" = src/right/Right.h (src/right, floor 3) from src/left (floor 3)
private|layering|1|src/peak/Peek.cpp:1: includes "src/top/inner/Inner.h" = src/top/inner/Inner.h, private to src/top, from src/peak
public_reaches_in|layering|1|include/pub/bad.h:1: includes "core/base/Base.h" = core/base/Base.h (core/base, floor 1) from include (floor 0)
unresolved|layering|1|src/low/Lost.cpp:1: includes "src/low/Missing.h", which resolves to no file
climbs_out|layering|1|src/low/Out.cpp:1: includes "../../../../Low.h", which resolves to no file
unknown_folder|layering|1|src/new: a folder not listed in scripts/layers.txt
loose_file|layering|1|src/Loose.cpp: a source file outside any area
listed_twice|layering|1|scripts/layers.txt:12: src/low is listed twice
listed_missing|layering|1|scripts/layers.txt: src/gone is listed, but there is no such folder
known|layering -v|0|pending: src/low/Up.cpp:1: includes "src/top/Top.h" = src/top/Top.h (src/top, floor 4) from src/low (floor 2)
stale|layering|1|scripts/layers-pending.txt:2: src/low/Low.cpp -> src/top/Top.h no longer occurs: remove it from layers-pending.txt
malformed|layering|1|scripts/layers-pending.txt:2: not of the form "FROM -> TO"
pruned|layering|0|layering: ok (0 known inversions left in scripts/layers-pending.txt)
prune_keeps_failing|layering --prune|1|src/low/Up.cpp:1: includes "src/top/Top.h" = src/top/Top.h (src/top, floor 4) from src/low (floor 2)
clean|calls|0|calls: ok (0 known upward calls left in scripts/calls-pending.txt)
call_up|calls|1|src/low/Low.cpp calls top_fn, defined in src/top/Top.cpp (src/top, floor 4), from src/low (floor 2)
cxx_call_up|calls|1|src/low/Low.cpp calls ns::up(int) [_ZN2ns2upEi], defined in src/top/Top.cpp (src/top, floor 4), from src/low (floor 2)
data_up|calls|1|src/low/Low.cpp uses top_table, defined in src/top/Top.cpp (src/top, floor 4), from src/low (floor 2)
call_across|calls|1|src/left/Left.cpp calls right_fn, defined in src/right/Right.cpp (src/right, floor 3), from src/left (floor 3)
call_known|calls|0|calls: ok (1 known upward calls left in scripts/calls-pending.txt)
call_stale|calls|1|scripts/calls-pending.txt:2: src/top/Top.cpp -> _ZN2ns4gonebEv no longer occurs: remove it from calls-pending.txt
call_stale_optimised|calls|0|not seen in this build, which is optimised: 1 lines of calls-pending.txt
gone_source|calls|0|calls: ok (0 known upward calls left in scripts/calls-pending.txt)
EOF
)

passed=0
failed=0
n=0
while IFS='|' read -r name check want line; do
    n=$((n + 1))
    t=$work/case$n
    cp -a "$base" "$t"
    trouble=$(setup_"$name" 2>&1)
    read -r checker options <<< "$check"
    case $checker in
        layering) out=$(bash "$scripts/check-layering.sh" $options "$t" 2>&1) ;;
        calls) out=$(bash "$scripts/check-calls.sh" $options "$t/build" "$t" 2>&1) ;;
    esac
    got=$?
    if [ -z "$trouble" ] && [ "$got" = "$want" ] && grep -qxF -- "$line" <<< "$out"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAILED %s (%s): exit %s, wanted %s and the line\n  %s\n%s\n%s\n' \
            "$name" "$check" "$got" "$want" "$line" "$trouble" "$(sed 's/^/  | /' <<< "$out")"
    fi
done <<< "$cases"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
