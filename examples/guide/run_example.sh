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
# large (one process sends three 4 MiB samples to another), filter and
# instances (one process each), qos (each policy of guide_qos.xml), lease (a
# killed writer's process noticed in about a second), transports (the
# exchange over shared memory only, then over UDP only), recorder (a
# recorder that learns the type from discovery prints what the publisher
# writes).
# Every program ends by itself within its own timeouts (20 s at most).
set -uo pipefail

mode=${1:?usage: $0 types|exchange|builtin|app|large|filter|instances|qos|lease|transports|recorder BINARY_DIR}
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
filter | instances)
  "$bin/guide_$mode" >"$logs/$mode" 2>&1 || fail "guide_$mode failed"
  if [ "$mode" = filter ]; then
    expect filter "above 21: 2:22.0 3:24.0$" "above 23: 3:24.0$" "sensor 2 or hot: 2:22.0 2:22.0 3:24.0 3:24.0$" \
      "sensor 1 or hot: 1:20.0 1:20.0$" "the rest:$"
  else
    expect instances "writer: 2 samples, instances 2 alive 0 disposed 0 unregistered" \
      "reader: 2 samples, instances 2 alive 0 disposed 0 without writers" "sensor 1 alive, with data" \
      "writer: 4 samples, instances 0 alive 1 disposed 1 unregistered" \
      "reader: 2 samples, instances 0 alive 1 disposed 1 without writers" \
      "sensor 1 disposed, without data" "sensor 2 no writers, without data"
  fi
  ;;
qos)
  "$bin/guide_qos" >"$logs/qos" 2>&1 || fail "guide_qos failed"
  [ "$(grep -c "the profile and the code agree" "$logs/qos")" -eq 8 ] || fail "a profile and its code differ"
  expect qos "KeepLast: the reader has: 1:3.0 1:4.0$" "KeepAll: the third write: TIMEOUT" \
    "LateJoiner: the late reader has: 1:2.0 2:3.0$" "Deadline: missed by the writer: yes, by the reader: yes" \
    "Lifespan: after 300 ms the reader has:$" "TimeFilter: the reader has: 1:1.0$" \
    "Exclusive: the reader has: 1:1.0 1:2.0$"
  ;;
lease)
  # The writing process is killed: the watcher notices within the lease
  # (1 s) and a little more, not after the default 100 s.
  start_reader "watching" "$bin/guide_qos" watch
  "$bin/guide_qos" write >"$logs/writer" 2>&1 &
  writer=$!
  for _ in $(seq 100); do
    grep -q "watch: readings: 1:" "$logs/subscriber" && break
    sleep 0.1
  done
  kill -KILL "$writer"
  wait "$writer" 2>/dev/null
  wait "$subscriber" || { subscriber=; fail "the watcher failed"; }
  subscriber=
  lost=$(sed -n 's/.*writer lost \([0-9.]*\) s after.*/\1/p' "$logs/subscriber")
  echo "the writer was lost after $lost s"
  [ -n "$lost" ] && awk -v s="$lost" 'BEGIN { exit !(s >= 0.5 && s < 3) }' || fail "the writer's loss took ${lost:-forever} s"
  ;;
transports)
  for transport in shmem udp; do
    start_reader "waiting for readings" "$bin/guide_transports" $transport read
    "$bin/guide_transports" $transport write >"$logs/publisher" 2>&1 || fail "the $transport writer failed"
    wait "$subscriber" || { subscriber=; fail "the $transport reader failed"; }
    subscriber=
    [ "$(grep -o " [12]:[0-9.]*" "$logs/subscriber" | wc -l)" -eq 5 ] || fail "$transport: not 5 readings"
  done
  ;;
recorder)
  start_reader "waiting for a writer" "$bin/guide_recorder"
  "$bin/guide_publisher" >"$logs/publisher" 2>&1 || fail "the publisher failed"
  wait "$subscriber" || { subscriber=; fail "the recorder failed"; }
  subscriber=
  expect subscriber "recording 'SensorReadings' of type 'SensorReading'" \
    '^guide_recorder: {"sensor_id":1,"value":20.5,"unit":"Celsius"}$' \
    '^guide_recorder: {"sensor_id":2,"value":23.5,"unit":"Celsius"}$'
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
  echo "usage: $0 types|exchange|builtin|app|large|filter|instances|qos|lease|transports|recorder BINARY_DIR" >&2
  exit 2
  ;;
esac
