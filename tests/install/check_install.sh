#!/usr/bin/env bash
# Installs the build into a fresh prefix, then builds and runs a user's C
# program twice: with pkg-config, and with find_package(dds_c).
set -euo pipefail
build="$1"; cc="$2"; here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
pc_dir=$(dirname "$(find "$work/prefix" -name dds_c.pc)")
libdir=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --variable=libdir dds_c)
# A sanitized library needs its runtime first; the user's program is plain.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0:detect_leaks=0"
export LD_LIBRARY_PATH="$libdir"
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Werror "$here/consumer.c" -o "$work/with_pkg_config" \
  $(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs dds_c) 2>&1 | { grep -v "is dangerous" || true; }
"$work/with_pkg_config"
cmake -S "$here/consumer" -B "$work/consumer" -G Ninja -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer"
