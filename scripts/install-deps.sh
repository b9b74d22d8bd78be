#!/usr/bin/env bash
# Installs, from Debian's packages, what a fresh machine lacks to build and
# test the library (iproute2, nftables, tshark and util-linux for the tests
# that run in a network namespace; the open C DDS implementation Debian
# packages, with its IDL compiler, as the peer of the interoperability
# suite; gdb, which prints the stacks of a test's child process that does
# not end; clang-format and Universal Ctags for the checks of layout and
# sizes; lld, which links the checking builds faster). Packages already
# present are left alone.
set -euo pipefail
# The build: its tools and the libraries the library links (all that
# `make demo` needs). The tests add their frameworks and tools below.
build=(cmake ninja-build g++ gcc make pkg-config bison flex libssl-dev libxml2-dev libjson-c-dev)
packages=("${build[@]}" libgtest-dev libgmock-dev libbenchmark-dev
          iproute2 nftables tshark util-linux gdb clang-format universal-ctags lld
          cyclonedds-dev cyclonedds-tools libfastrtps-dev fastdds-tools)
# `install-deps.sh fuzz`: also the clang toolchain of the fuzzing build.
if [ "${1:-}" = "fuzz" ]; then
  packages+=(clang libclang-rt-14-dev libfuzzer-14-dev)
fi
# `install-deps.sh demo`: the build only.
if [ "${1:-}" = "demo" ]; then
  packages=("${build[@]}")
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  # tshark asks whether non-root users may capture; the answer must not block.
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
