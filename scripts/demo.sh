#!/usr/bin/env bash
# The demo: a subscriber process and a publisher process of examples/ find
# each other by discovery and exchange a few strings, then both end.
#
#   scripts/demo.sh BINARY_DIR
#
# The programs keep to loopback and shared memory through their QoS; they
# run inside the tests' private network namespace where one can be made,
# and on the host's loopback otherwise.
set -uo pipefail

dir=${1:?usage: $0 BINARY_DIR}
here=$(cd "$(dirname "$0")" && pwd)

run_both() {
  "$dir/hello_subscriber" &
  local subscriber=$!
  "$dir/hello_publisher"
  local published=$?
  wait "$subscriber"
  local subscribed=$?
  [ "$published" -eq 0 ] && [ "$subscribed" -eq 0 ]
}

if [ "${1:-}" = "--inside" ]; then
  shift
  dir=$1
  run_both
  exit $?
fi

if "$here/netns-run.sh" true 2>/dev/null; then
  exec "$here/netns-run.sh" "$0" --inside "$dir"
fi
run_both
