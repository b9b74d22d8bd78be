// A remote participant as discovery keeps it, one record from its discovery
// to its loss. The plug-in manager files it in its table (with the
// announcement and the lease) and decides when it goes; discovery on the
// wire keeps what it needs to talk to a participant heard on the network in
// the same record, through an index of its own that follows the manager's
// table. Each part is guarded by its own owner's lock, as marked below; the
// record itself lives as long as either holds it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "core/event/ActiveDatabase.h"
#include "core/netio/Locator.h"
#include "core/osapi/Guid.h"
#include "core/rtps/Protocol.h"

namespace discpluginmanager {
struct Announcement;
}

struct DISCRemoteParticipant {
    explicit DISCRemoteParticipant(const MIGRtpsGuid &key) : guid(key) {}
    DISCRemoteParticipant(const DISCRemoteParticipant &) = delete;
    DISCRemoteParticipant &operator=(const DISCRemoteParticipant &) = delete;

    const MIGRtpsGuid guid;
    // Set once, under the manager's mutex, as the manager lets it go; read
    // by the wire under its own lock, so that a record the manager already
    // lost is not taken back into the wire's index.
    std::atomic<bool> lost{false};

    // ---- The manager's part, guarded by the manager's mutex.
    std::shared_ptr<const discpluginmanager::Announcement> announcement;
    std::int64_t expiry = 0;  // monotonic ns
    OVXEventHandle lease = 0;
    // The pending lease timer's parameter; the timer frees it when it
    // runs, a successful cancel frees it otherwise.
    MIGRtpsGuid *leaseKey = nullptr;

    // ---- The wire's part, guarded by the wire discovery's mutex; unused
    // for a participant known only from the bus or by hand.
    std::uint16_t vendorId = 0;
    std::uint16_t protocolVersion = 0;
    DDS_UnsignedLong builtinEndpoints = 0;
    DDS_UnsignedLong vendorEndpoints = 0;  // read only from a peer of our vendor id
    // Whether the builtin channels beside discovery know it: only once it
    // was heard from, when it speaks endpoint discovery.
    bool channelsTold = false;
    std::vector<OVXNetioLocator> announced;    // every locator it announced for discovery
    std::vector<OVXNetioLocator> metatraffic;  // where its builtin endpoints receive
    std::vector<OVXNetioLocator> multicast;    // the multicast locators it hears announcements on
    std::vector<OVXNetioLocator> user;         // where its endpoints receive by default
    // The last announcement filed for it, as heard: its payload, whether a
    // key hash named it, its sender's vendor and protocol version, and the
    // revision the manager filed it at. One that repeats all of it renews
    // the lease alone. Kept only where no security is at work (there a
    // repeat may be what sends the last handshake message again).
    struct Heard {
        std::vector<std::uint8_t> payload;
        bool keyHashed = false;
        std::uint16_t vendorId = 0;
        std::uint16_t version = 0;
        std::uint64_t revision = 0;
    } lastHeard;
    // The count of this participant's own locator changes when its last
    // announcement was filed: one filed before the latest change may not
    // hear the multicast group where this participant now sends it.
    std::uint64_t filedAtOwnChange = 0;
    // Its endpoints asserted in the service.
    std::set<MIGRtpsGuid, OVXOsapiGuidLess> endpoints;
    // Endpoint discovery waits for its authentication.
    bool held = false;
    // The rounds of answers sent to it since it was discovered, and when
    // the next one goes (MIG_RTPS_NEVER: none owed).
    int rounds = 0;
    MIGRtpsNanoseconds nextAnswer = MIG_RTPS_NEVER;
    // Whether any endpoint-discovery message came from it: until one does,
    // it may not have heard of this participant yet, and drops what the
    // builtin writers send it. Until then it is sent only a few rounds of
    // answers, ever more seldom, whoever it is: its announcement may be
    // forged, with locators of someone else's.
    bool heard = false;
    // Unheard after every round: sent nothing more but the periodic
    // announcements until it is heard from, and one more round when it
    // announces itself again, at most once by retryAt, which moves ever
    // further off: two participants that both lost every round to the
    // other still get through, and a forger gets a datagram at most for
    // each it sends.
    bool gaveUp = false;
    MIGRtpsNanoseconds retryAt = 0;
    // Unheard and announced itself again since the last round: it may
    // never have got this participant's announcement, which its next round
    // carries again (one for each of its own, within the rounds it is owed).
    bool announcementOwed = false;
    // Answers a full queue of its may still refuse without them counting.
    int refusedAnswersLeft = 0;
    // Whether its builtin readers are among the builtin writers' readers,
    // and its builtin writers among the builtin readers' writers.
    bool announcedTo = false;
    bool detected = false;
    // What goes to it before the mutex is let go, gathered into as few
    // datagrams as fit, or refused by a full queue and kept for a retry at
    // flushRetryAt (refusals in a row); outgoingDropped: some of it was
    // given up since the flag was cleared.
    std::vector<std::uint8_t> outgoing;
    int refusals = 0;
    MIGRtpsNanoseconds flushRetryAt = 0;
    bool outgoingDropped = false;
    bool gathering = false;  // among the wire's remotes with octets gathered
};

using DISCRemoteParticipantPtr = std::shared_ptr<DISCRemoteParticipant>;
