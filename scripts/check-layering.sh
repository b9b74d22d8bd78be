#!/usr/bin/env bash
# Checks that includes point one way: down the floors declared in
# scripts/layers.txt, never up and never across a floor, and into a
# private folder only from its owner. Every quoted include under include/,
# core/ and src/ is resolved as the compiler resolves it (next to the
# including file, then from the repository root, then from include/, then
# as a file generated in the build tree) and normalised before its area is
# looked up.
#
# Known inversions are listed in scripts/layers-pending.txt and only
# printed with -v; a listed one that no longer occurs fails the check, so
# the list can only shrink. --prune drops those lines from the file instead
# (new inversions still fail).
#
# Usage: check-layering.sh [-v] [--prune] [REPOSITORY]
set -u
verbose=0
prune=0
root=
for arg in "$@"; do
    case $arg in
        -v) verbose=1 ;;
        --prune) prune=1 ;;
        -*) echo "usage: $0 [-v] [--prune] [REPOSITORY]" >&2; exit 2 ;;
        *) root=$arg ;;
    esac
done
here=$(cd "$(dirname "$0")" && pwd)
cd "${root:-$here/..}" || exit 2
for f in scripts/layers.txt scripts/layers-pending.txt; do
    [ -f "$f" ] || { echo "$f: missing"; exit 1; }
done

# Every file of the repository outside build trees: what an include may
# resolve to, and the folders that must be areas.
files() {
    find . -mindepth 1 \( -path './.git' -o -path './build*' \) -prune -o -type f -printf '%P\n'
}
includes() {
    grep -rnE --include='*.h' --include='*.hpp' --include='*.c' --include='*.cpp' \
        --include='*.y' --include='*.l' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' include core src |
        LC_ALL=C sort -t: -k1,1 -k2,2n
}

awk -v verbose="$verbose" -v prune="$prune" -f "$here/layers.awk" -f /dev/stdin \
    <(files) <(includes) <<'AWK'
BEGIN {
    layers_load("scripts/layers.txt")
    pending_load("scripts/layers-pending.txt")
}

FNR == NR {
    exists[$0] = 1
    if ($0 ~ /^(core|src)\//) {
        a = area_of($0)
        if (a != "")
            folders[a] = 1
        else if ($0 ~ /\.(h|hpp|c|cpp|y|l)$/)
            problem($0 ": a source file outside any area")
    } else if ($0 ~ /^include\//) {
        folders["include"] = 1
    }
    next
}

{
    # grep -n: FILE:LINE:TEXT
    file = $0
    sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2)
    line = rest
    sub(/:.*/, "", line)
    spelled = rest
    sub(/^[^"]*"/, "", spelled)
    sub(/".*/, "", spelled)
    where = file ":" line

    target = resolve(file, spelled)
    if (target == "") {
        problem(where ": includes \"" spelled "\", which resolves to no file")
        next
    }
    to = (target in generated_area) ? generated_area[target] : area_of(target)
    if (to == "") {
        problem(where ": includes \"" spelled "\" = " target ", which is outside any area")
        next
    }
    from = area_of(file)
    why = against_order(from, to)
    if (why != "")
        report(file, target, where ": includes \"" spelled "\" = " target " (" floor_text(to) ") from " from " (floor " floor_of[from] ")")
    for (i = 1; i <= private_count; i++)
        if (index(target, private_dir[i] "/") == 1 && index(file, private_owner[i] "/") != 1)
            report(file, target, where ": includes \"" spelled "\" = " target ", private to " private_owner[i] ", from " from)
}

# Splits on "/", drops empty and "." segments, lets ".." take back the one
# before; empty when the path climbs out of the repository.
function normalise(path,    n, s, i, k, out, r) {
    n = split(path, s, "/")
    k = 0
    for (i = 1; i <= n; i++) {
        if (s[i] == "" || s[i] == ".")
            continue
        if (s[i] == "..") {
            if (k == 0)
                return ""
            k--
            continue
        }
        out[++k] = s[i]
    }
    r = ""
    for (i = 1; i <= k; i++)
        r = r (i > 1 ? "/" : "") out[i]
    return r
}

function resolve(file, spelled,    dir, c) {
    if (spelled ~ /^\//)
        return ""
    dir = file
    sub(/\/[^\/]*$/, "", dir)
    c = normalise(dir "/" spelled)
    if (c != "" && (c in exists))
        return c
    c = normalise(spelled)
    if (c != "" && (c in exists))
        return c
    c = normalise("include/" spelled)
    if (c != "" && (c in exists))
        return c
    if (spelled in generated) {
        generated_area[spelled] = generated[spelled]
        return spelled
    }
    return ""
}

function report(file, target, message) {
    if (pending_take(file " -> " target)) {
        if (verbose)
            print "pending: " message
    } else {
        problem(message)
    }
}

END {
    layers_check_folders("scripts/layers.txt")
    pending_finish(prune, 0)
    if (status == 0)
        print "layering: ok (" pending_count + 0 " known inversions left in scripts/layers-pending.txt)"
    exit status
}
AWK
