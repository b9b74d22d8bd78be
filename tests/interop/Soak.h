// The long soak of our processes beside a peer's on two hosts (not run by
// CTest; docs/benchmarks.md):
//
//   DDS_C_NET_CHILD=soak scripts/netns-run.sh build/rel/tests/test_interop [MINUTES [c|cxx|both]]
//
// Two hosts (TwoHosts.h) whose links lose 1% of the UDP datagrams that
// leave them. Long-lived processes of twenty topics each, on both hosts: a
// writer and a reader of ours and of the peer (the C peer by default, the
// C++ peer, or both: together they make the C++ peer's writer fail an
// assertion of its own within a minute); and as many more that are killed
// and started again every three minutes, one after the other (their
// participants and endpoints made anew each time). Host 1's link goes down
// for 20 s every five minutes. Writers write each topic ten times a
// second, reliable and KEEP_ALL; readers are reliable, KEEP_ALL and
// volatile. MINUTES defaults to 60.
//
// Each minute it prints the resident memory of the long-lived processes
// and, for ours, the bytes their allocator holds and the core heap's live
// blocks; and the samples of the reliable streams between live processes
// taken in order, lost, taken again or out of order. A stream is one
// writer's key on one topic as one reader takes it. Counted apart: by the
// makers of writer and reader, and what happened while the link was down
// or had just come back (a writer blocked past its blocking time, a reader
// that lost its writer's participant and starts over). The first sample of
// each run of faults in a stream with ours on either side is printed as a
// line of its own. Exit status 1 when a stream with ours lost, doubled or
// reordered a sample outside the link's outages.
#pragma once

namespace interop {

int soakRole(int argc, char **argv);

}  // namespace interop
