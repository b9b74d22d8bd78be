// The engine of the interoperability runs, shared by test_interop and the
// benchmark of repair traffic across hosts: a case of writer and reader
// arguments run as two processes (ours: the running program again with
// DDS_C_NET_CHILD=ours, see OursRoles.h; a peer's: its own program, whose
// path the build gives as DDS_C_INTEROP_PEER and DDS_C_INTEROP_PEER_CXX),
// in one namespace or on two hosts (TwoHosts.h), and the lines both
// printed.
#pragma once

#include <string>
#include <vector>

#include "net/TwoHosts.h"

namespace interop {

// Which side of a direction runs ours and which the case's peer.
enum Vendor { OURS, PEER };

// The peers, each a program against that vendor's public API only; a peer
// that is not installed has an empty path and its cases skip.
struct Peer {
    const char *name;  // in the test names
    const char *program;
    const char *packages;
};
enum PeerIndex { C_PEER, CXX_PEER, PEER_COUNT };
extern const Peer kPeers[PEER_COUNT];

// Directions as bits, so that a case can name the ones it runs and the ones
// that do not work yet.
enum Direction : unsigned { OURS_TO_PEER = 1, PEER_TO_OURS = 2, OURS_TO_OURS = 4, PEER_TO_PEER = 8 };
constexpr unsigned kCross = OURS_TO_PEER | PEER_TO_OURS;
constexpr unsigned kAll = kCross | OURS_TO_OURS | PEER_TO_PEER;

struct DirectionInfo {
    Direction bit;
    Vendor writer, reader;
    const char *name;
};
constexpr DirectionInfo kDirections[] = {{OURS_TO_PEER, OURS, PEER, "OursToPeer"},
                                         {PEER_TO_OURS, PEER, OURS, "PeerToOurs"},
                                         {OURS_TO_OURS, OURS, OURS, "OursToOurs"},
                                         {PEER_TO_PEER, PEER, PEER, "PeerToPeer"}};
// The direction's name with the peer's name for "Peer" ("OursToC").
std::string directionName(const DirectionInfo &d, const Peer &peer);

// How the two processes meet: started together, the reader after the
// writer wrote (a late joiner), the writer killed once the reader has its
// samples, or both at the same instant (the time to a first sample).
enum class Flow { TOGETHER, LATE_READER, KILL_WRITER, STARTUP };

struct Case {
    const char *name = "";
    unsigned directions = 0;
    // With each peer (OursToOurs counts as the C peer's): the directions the
    // peer itself cannot run, and those that fail today because of our
    // library (committed disabled). The case's comment says why.
    unsigned lacks[PEER_COUNT] = {};
    unsigned broken[PEER_COUNT] = {};
    std::vector<std::string> both{}, writer{}, reader{};
    unsigned lossEvery = 0;  // drop one UDP datagram in this many (0: none)
    Flow flow = Flow::TOGETHER;
    // What the reader must have printed: at least minSamples valid samples
    // (and at most maxSamples, when not negative), all of them intact; each
    // key's x values 0..count-1 once and in order (complete); x above
    // xAbove; and these lines.
    int minSamples = 0;
    int maxSamples = -1;
    bool complete = false;
    int xAbove = -1;
    std::vector<std::string> readerLines{}, writerLines{};
    // Lines that start so must not come from either process.
    std::vector<std::string> forbidden{};
    bool wire = false;  // also checks every datagram on tshark's dissector
    // With wire: fractions of a second (2^-32 s, in decimal) that our
    // announcements must carry in their durations, as tshark reads them.
    std::vector<std::string> wireFractions{};
    // The writer on one host and the reader on the other; both name the
    // other host's address as their unicast peer.
    bool acrossHosts = false;
    // Across hosts: the most frames our writer's host may put on the link
    // per fragment of the blobs written (0: not counted), the loss made on
    // both hosts as datagrams leave, beyond one frame for each datagram the
    // reader's host dropped at a full socket buffer. A fragment is a link's datagram's worth of
    // payload (see kFragmentOctets), so that writers whose fragments differ
    // in size are measured alike; a peer's writer is counted and printed,
    // not bounded.
    double datagramsPerFragment = 0;
    // Every sample the reader got, at most this long after it matched (0: no
    // bound); far below a writer's periodic heartbeat, so that a reader
    // waiting for one fails.
    int promptMs = 0;
    // Coherent sets of this many samples (coherent=): each take of a reader
    // of ours gives whole sets.
    int setSize = 0;
    // Across hosts: once the reader got its first tenth of minSamples, the
    // reader's host's link goes down for this long, then up again (0: it
    // stays up).
    int linkDownMs = 0;
    // Across hosts: the link carries multicast.
    bool multicast = true;
    // Across hosts, above 0: a long path, each frame this late each way on
    // a link in user space (TwoHosts.h), which makes the case's loss too
    // (per frame, both ways), and the datagrams each way are counted.
    int linkDelayMs = 0;
    // With linkDelayMs and a reader of ours: the most datagrams the writer
    // may send per fragment of the blobs (its repairs are what the reader
    // asks for), and the most the reader may send per round trip the
    // transfer took, from the reader's match to its last sample (0: not
    // bounded).
    double writerDatagramsPerFragment = 0;
    double readerDatagramsPerRoundTrip = 0;
};

// Large fragmented samples across hosts under loss, whose repairs are
// counted in frames per fragment (the interop case and the benchmark).
Case fragmentedRepairsAcrossHosts();

// Large samples over a long lossy path (100 ms each way, one frame in
// fifty lost, MTU 1,500): the datagrams each way per sample (the interop
// case and the benchmark).
Case longLossyPath();

// Where the writer (host 0) and the reader (host 1) run: with no hosts,
// right here.
struct Placement {
    const nettest::TwoHosts *hosts = nullptr;
    int host(bool writer) const { return writer ? 0 : 1; }
    std::vector<std::string> launcher(bool writer) const {
        return hosts != nullptr ? hosts->launcher(host(writer)) : std::vector<std::string>{};
    }
};

struct Result {
    std::vector<std::string> reader, writer;
    long long firstSampleMs = -1;  // from the start of the processes
    long long lastSampleMs = -1;
    long long matchedMs = -1;  // the reader's MATCHED, likewise
    // Across hosts, the frames the writer's host put on the link during the
    // run (-1: not counted).
    long long framesSent = -1;
    // The datagrams the reader's host dropped meanwhile at a full socket
    // buffer (-1: not counted): each owes a repair the link did not cause.
    long long readerSocketDrops = -1;
    // Across a link in user space: the user-data datagrams (see
    // TwoHosts::datagramsSent) the writer's host and the reader's host
    // sent during the run (-1: not counted).
    long long writerDatagrams = -1, readerDatagrams = -1;
    // What kept the run from being made as asked (empty: nothing).
    std::string problem;
};

// Starts the program of ours or of the peer in *child through launcher
// (none: right here), with input (when not -1) as its standard input; a
// child is not copied: its copy would kill the process when it goes.
void spawn(Vendor vendor, const Peer &peer, const std::vector<std::string> &launcher,
           const std::vector<std::string> &args, nettest::Child *child, int input = -1);

// Runs the case in one direction; the lines of both processes.
Result runCase(const Case &c, const DirectionInfo &d, const Peer &peer, const Placement &at);

// Runs the case with the writer on one host and the reader on the other,
// the case's loss made on both as datagrams leave (on a long path, by the
// link), and counts the frames the writer's host sent. False (why in *why) when there are no two hosts
// to run on; a loss rule that nft refused is the result's problem.
bool runAcrossHosts(const Case &c, const DirectionInfo &d, const Peer &peer, Result *r, std::string *why);

// Whether one of lines is wanted.
bool has(const std::vector<std::string> &lines, const std::string &wanted);

// The payload of a datagram that fills an Ethernet MTU (1,500 octets) less
// the IP and UDP headers and RTPS's own (message header, INFO_DST,
// INFO_TS, DATA_FRAG with a little inline QoS): the fragment every writer's
// payload is counted in.
constexpr double kFragmentOctets = 1500 - 20 - 8 - 20 - 16 - 12 - 36 - 28;

// The fragments the blobs the writer writes fill: count samples, each of
// size= octets or of the sizes of a comma-separated list in turn.
double blobFragments(const Case &c);

}  // namespace interop
