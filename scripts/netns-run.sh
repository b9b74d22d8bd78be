#!/usr/bin/env bash
# Runs a command inside a private network namespace: only a loopback
# interface, up, with multicast on and the multicast range routed to it, so
# nothing the command sends can leave the machine. The namespace also gets
# its own /dev/shm (shared-memory transport segments) and IPC namespace, so
# tests do not meet participants of other programs on the host.
#
#   scripts/netns-run.sh COMMAND [ARGS...]
#
# As root the namespaces are made directly; otherwise through a user
# namespace that maps the caller to root. Where no namespace can be made the
# command is not run on the real interfaces: the script exits with 77, the
# code CTest reports as skipped, or fails with 1 when CI=true.
#
# Listing the tests of a GoogleTest program (--gtest_list_tests) opens no
# socket and runs without a namespace, so that CTest can discover tests on
# machines without namespaces.
set -uo pipefail

readonly SKIP=77

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then
    exec "$@"
  fi
done

if [ "${DDS_C_IN_NETNS:-}" = "1" ]; then
  # Already inside (the setup below re-enters this script).
  ip link set lo up || exit 1
  ip link set lo multicast on || exit 1
  ip route replace 224.0.0.0/4 dev lo || exit 1
  mount -t tmpfs -o mode=1777 tmpfs /dev/shm || exit 1
  exec "$@"
fi

unavailable() {
  if [ "${CI:-}" = "true" ]; then
    echo "netns-run: cannot create a network namespace ($1); failing under CI" >&2
    exit 1
  fi
  echo "netns-run: network namespaces unavailable ($1); test skipped" >&2
  exit "$SKIP"
}

command -v unshare >/dev/null 2>&1 || unavailable "unshare not installed (util-linux)"
command -v ip >/dev/null 2>&1 || unavailable "ip not installed (iproute2)"

if [ "$(id -u)" -eq 0 ]; then
  flags=(--net --mount --ipc)
else
  flags=(--user --map-root-user --net --mount --ipc)
fi
# A probe first: a failure of the namespace itself is told apart from a
# failure of the command.
unshare "${flags[@]}" true 2>/dev/null || unavailable "unshare ${flags[*]} refused"
DDS_C_IN_NETNS=1 exec unshare "${flags[@]}" "$0" "$@"
