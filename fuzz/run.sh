#!/usr/bin/env bash
# Runs every fuzz target of build/fuzz for FUZZ_TIME seconds each, seeded
# with its corpus. New inputs go to build/fuzz/corpus/<target>; failing
# inputs are saved in fuzz/<target>/crashes/. Exits non-zero when a target
# found a failure. Usage: fuzz/run.sh [target...]
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
time="${FUZZ_TIME:-60}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$root"/fuzz/*/; do
    name="$(basename "$dir")"
    [ -f "$dir/$name.cpp" ] && targets+=("$name")
  done
fi
failed=()
for t in "${targets[@]}"; do
  binary="$build/fuzz/fuzz_$t"
  if [ ! -x "$binary" ]; then
    echo "fuzz: no binary for $t" >&2
    failed+=("$t")
    continue
  fi
  scratch="$build/corpus/$t"
  mkdir -p "$scratch" "$root/fuzz/$t/crashes" "$root/fuzz/$t/corpus"
  echo "fuzz: $t for ${time}s"
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    "$binary" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$root/fuzz/$t/crashes/" "$scratch" "$root/fuzz/$t/corpus" \
    || failed+=("$t")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failures in ${failed[*]} (inputs in fuzz/<target>/crashes/)" >&2
  exit 1
fi
