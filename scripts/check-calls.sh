#!/usr/bin/env bash
# Checks that calls point one way, like includes (check-layering.sh): the
# includes do not show a call through a declaration made elsewhere, but the
# built objects do. Every object of the library (the dds_c_objs object
# library in BUILD_DIR) belongs to the area of its source; a symbol it
# needs that a strong definition in an area on a higher floor, or in
# another area on its own floor, provides fails the check. Inline
# functions and templates are compiled into their users and are left to
# the include check; calls through function pointers are not seen, as
# intended: that is how a lower area reaches up.
#
# Known upward calls are listed in scripts/calls-pending.txt as
# "SOURCE -> SYMBOL" (the symbol as the linker sees it, mangled for C++);
# the rules for that list are those of layers-pending.txt: it may only
# shrink, and --prune removes the lines that no longer occur.
#
# Usage: check-calls.sh [-v] [--prune] BUILD_DIR [REPOSITORY]
set -u
verbose=0
prune=0
build=
root=
for arg in "$@"; do
    case $arg in
        -v) verbose=1 ;;
        --prune) prune=1 ;;
        -*) build= ; break ;;
        *) if [ -z "$build" ]; then build=$arg; else root=$arg; fi ;;
    esac
done
if [ -z "$build" ]; then
    echo "usage: $0 [-v] [--prune] BUILD_DIR [REPOSITORY]" >&2
    exit 2
fi
build=$(cd "$build" && pwd) || exit 2
here=$(cd "$(dirname "$0")" && pwd)
cd "${root:-$here/..}" || exit 2
for f in scripts/layers.txt scripts/calls-pending.txt; do
    [ -f "$f" ] || { echo "$f: missing"; exit 1; }
done

mapfile -t objdirs < <(find "$build" -type d -name dds_c_objs.dir -path '*/CMakeFiles/*')
if [ ${#objdirs[@]} -ne 1 ]; then
    echo "$build: expected one CMakeFiles/dds_c_objs.dir, found ${#objdirs[@]}: build the library first"
    exit 1
fi
objdir=${objdirs[0]}
# An object whose source is gone (moved or deleted since the last build)
# is no longer part of the library.
objects=()
while IFS= read -r o; do
    source=${o#"$objdir"/}
    source=${source%.o}
    if [ -f "$source" ] || [ -f "$build/$source" ]; then
        objects+=("$o")
    fi
done < <(find "$objdir" -name '*.o' | LC_ALL=C sort)
if [ ${#objects[@]} -eq 0 ]; then
    echo "$objdir: no objects: build the library first"
    exit 1
fi

# Only an unoptimised build keeps every call that the source makes; in
# another, a listed call that is not seen may just have been inlined.
optimised=1
if grep -qx 'CMAKE_BUILD_TYPE:STRING=Debug' "$build/CMakeCache.txt" 2>/dev/null; then
    optimised=0
elif [ $prune -eq 1 ]; then
    echo "$build: --prune needs a Debug build, where no call is inlined away"
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
nm -A -P "${objects[@]}" > "$work/symbols" || exit 1

awk -v verbose="$verbose" -v prune="$prune" -v optimised="$optimised" -v prefix="$objdir/" -v work="$work" \
    -f "$here/layers.awk" -f /dev/stdin "$work/symbols" <<'AWK'
BEGIN {
    layers_load("scripts/layers.txt")
    pending_load("scripts/calls-pending.txt")
}

{
    # nm -A -P: "OBJECT: SYMBOL TYPE [VALUE SIZE]"
    object = $1
    sub(/:$/, "", object)
    if (!(object in source_of)) {
        source = substr(object, length(prefix) + 1)
        sub(/\.o$/, "", source)
        base = source
        sub(/.*\//, "", base)
        area = (base in generated && source !~ /^(core|src)\//) ? generated[base] : area_of(source)
        if (area == "")
            problem(source ": an object outside any area")
        else if (!(area in floor_of))
            problem(source ": its area " area " is not listed in scripts/layers.txt")
        source_of[object] = source
        area_of_object[object] = area
    }
    symbol = $2
    type = $3
    if (type == "U" || type == "w" || type == "v") {
        needs++
        need_object[needs] = object
        need_symbol[needs] = symbol
    } else if (type ~ /^[A-TX-Z]$/) {
        strong[symbol] = object
        kind[symbol] = type
    } else if (type == "W" || type == "V" || type == "u") {
        # A weak definition stands only where no strong one does and all
        # of its copies lie in one area.
        if (!(symbol in weak)) {
            weak[symbol] = object
            weak_kind[symbol] = type
        }
        else if (area_of_object[weak[symbol]] != area_of_object[object])
            weak_spread[symbol] = 1
    }
}

END {
    for (symbol in weak)
        if (!(symbol in strong) && !(symbol in weak_spread)) {
            strong[symbol] = weak[symbol]
            kind[symbol] = weak_kind[symbol]
        }
    found = 0
    for (i = 1; i <= needs; i++) {
        symbol = need_symbol[i]
        if (!(symbol in strong))
            continue
        from = area_of_object[need_object[i]]
        to = area_of_object[strong[symbol]]
        if (against_order(from, to) == "")
            continue
        found++
        hit_object[found] = need_object[i]
        hit_symbol[found] = symbol
        if (symbol ~ /^_Z/)
            mangled[symbol] = 1
    }
    demangle()
    for (i = 1; i <= found; i++) {
        symbol = hit_symbol[i]
        source = source_of[hit_object[i]]
        from = area_of_object[hit_object[i]]
        to = area_of_object[strong[symbol]]
        name = (symbol in readable) ? readable[symbol] " [" symbol "]" : symbol
        message = source " " (kind[symbol] ~ /^[TtWi]$/ ? "calls " : "uses ") name ", defined in " \
            source_of[strong[symbol]] " (" floor_text(to) "), from " from " (floor " floor_of[from] ")"
        if (pending_take(source " -> " symbol)) {
            if (verbose)
                print "pending: " message
        } else {
            problem(message)
        }
    }
    pending_finish(prune, optimised)
    if (status == 0)
        print "calls: ok (" pending_count + 0 " known upward calls left in scripts/calls-pending.txt)"
    exit status
}

# C++ names are matched mangled and shown demangled, with one c++filt run.
function demangle(    symbol, list, out, line, n, order, i) {
    list = work "/mangled"
    out = work "/demangled"
    n = 0
    for (symbol in mangled) {
        order[++n] = symbol
        print symbol > list
    }
    if (n == 0)
        return
    close(list)
    system("c++filt < '" list "' > '" out "'")
    for (i = 1; i <= n && (getline line < out) > 0; i++)
        readable[order[i]] = line
    close(out)
}
AWK
