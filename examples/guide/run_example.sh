#!/usr/bin/env bash
# Runs one of the guide's examples as the tests do, from this directory
# (where the programs find their XML files), and checks what it printed.
# Programs that open sockets must run inside scripts/netns-run.sh:
#
#   scripts/netns-run.sh examples/guide/run_example.sh MODE BINARY_DIR
#
# MODE: types (the type three ways), exchange (a publisher and a subscriber
# process), builtin (the builtin-topic reader lists the subscriber's
# participant and reader, then the publisher lets the subscriber finish),
# app (the application guide_app.xml describes writes and reads back),
# large (one process sends three 4 MiB samples to another).
# Every program ends by itself within its own timeouts (20 s at most).
set -uo pipefail

mode=${1:?usage: $0 types|exchange|builtin|app|large BINARY_DIR}
bin=$(cd "${2:?usage: $0 MODE BINARY_DIR}" && pwd)
cd "$(dirname "$0")" || exit 1
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

fail() {
  echo "run_example ($mode): $*" >&2
  if [ -n "${subscriber:-}" ]; then
    kill "$subscriber" 2>/dev/null
  fi
  for log in "$logs"/*; do
    echo "---- $(basename "$log")" >&2
    cat "$log" >&2
  done
  exit 1
}

# The output must hold a line matching each pattern.
expect() {
  local log=$1
  shift
  for pattern in "$@"; do
    grep -q -- "$pattern" "$logs/$log" || fail "no line matching '$pattern' in the $log output"
  done
}

# Starts a reading process, logged as "subscriber", and waits (10 s at
# most) until it prints that its reader exists.
start_reader() {
  local ready=$1
  shift
  "$@" >"$logs/subscriber" 2>&1 &
  subscriber=$!
  for _ in $(seq 100); do
    grep -q "$ready" "$logs/subscriber" && return 0
    kill -0 "$subscriber" 2>/dev/null || break
    sleep 0.1
  done
  fail "the subscriber did not start"
}

start_subscriber() { start_reader "waiting for readings" "$bin/guide_subscriber"; }

# The publisher's readings reach the subscriber, which then ends.
finish() {
  "$bin/guide_publisher" >"$logs/publisher" 2>&1 || fail "the publisher failed"
  wait "$subscriber" || { subscriber=; fail "the subscriber failed"; }
  subscriber=
  expect publisher "5 readings written and acknowledged"
  [ "$(grep -c "guide_subscriber: sensor" "$logs/subscriber")" -eq 5 ] || fail "the subscriber did not print 5 readings"
  expect subscriber "sensor 1: 20.5 Celsius" "sensor 2: 23.5 Celsius"
}

case $mode in
types)
  "$bin/guide_types" >"$logs/types" 2>&1 || fail "guide_types failed"
  expect types "SensorReading are equal" '"unit":"Celsius"'
  ;;
exchange)
  start_subscriber
  finish
  ;;
builtin)
  start_subscriber
  "$bin/guide_builtin" >"$logs/builtin" 2>&1 || fail "guide_builtin failed"
  # The reader is reliable because the profile's base says so.
  expect builtin "participant 'guide_subscriber'" "reader of 'SensorReadings' (type 'SensorReading', reliable)"
  finish
  ;;
app)
  "$bin/guide_app" >"$logs/app" 2>&1 || fail "guide_app failed"
  # The writer's history comes from the derived profile, the rest from its base.
  expect app "writer reliable, transient local, keeps the last 4 samples" \
    '^guide_app: {"sensor_id":1,"health":"OK","position":{"x":1.5,"y":-2},"recent":\[20.5,20.75,21\]}$' \
    '^guide_app: {"sensor_id":2,"health":"DEGRADED",.*"note":"recalibrate"}$'
  ;;
large)
  start_reader "waiting for images" "$bin/guide_large" read
  "$bin/guide_large" write >"$logs/publisher" 2>&1 || fail "the writing guide_large failed"
  wait "$subscriber" || { subscriber=; fail "the reading guide_large failed"; }
  subscriber=
  expect publisher "3 images written and acknowledged"
  expect subscriber "image 1, 4194304 bytes, intact" "image 3, 4194304 bytes, intact"
  ;;
*)
  echo "usage: $0 types|exchange|builtin|app|large BINARY_DIR" >&2
  exit 2
  ;;
esac
