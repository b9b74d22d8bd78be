#!/usr/bin/env bash
# Checks that includes point one way: src/domain -> src/infrastructure ->
# src/runtime -> core, and that the public headers include only public
# headers. Prints every include that points the wrong way and
# fails when there is one.
set -u
cd "$(dirname "$0")/.."
status=0

# forbid DIRS PATTERN WHY: no file under DIRS includes a header matching PATTERN.
forbid() {
    local dirs=$1 pattern=$2 why=$3
    local found
    # shellcheck disable=SC2086
    found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"$pattern" $dirs 2>/dev/null)
    if [ -n "$found" ]; then
        echo "$why:"
        echo "$found"
        status=1
    fi
}

forbid "src/infrastructure src/runtime src/typecode src/kluv_config src/string" "src/domain/" \
    "includes src/domain from below it"
forbid "src/runtime" "src/(infrastructure|kluv_config|typecode|string)/" "the runtime includes an area above it"
forbid "core" "src/" "core includes src"
forbid "include" "(core|src)/" "a public header includes a private one"

if [ $status -eq 0 ]; then
    echo "layering: ok"
fi
exit $status
