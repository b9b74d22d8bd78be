// What the files of the core's security share: the records of the secure
// participants of this process, what each holds for each peer (whether the
// peer is in this process or on the wire) and for each endpoint, and the
// steps of an authentication, which are the same wherever the peer is.
//
// Locks: everything here is guarded by PRESSecurityImpl_mutex(), recursive
// because the forwarders that run under it read the records again.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/disc/WireData.h"
#include "core/osapi/Guid.h"
#include "core/rtps/Protocol.h"
#include "core/sec/Security.h"

struct MIGRtpsMessageReceiver;
struct OVXNetioConfigurator;
struct PRESSecurityWire;

inline bool PRESSecurityImpl_less(const MIGRtpsGuidPrefix &a, const MIGRtpsGuidPrefix &b) {
    return std::tie(a.hostId, a.appId, a.instanceId) < std::tie(b.hostId, b.appId, b.instanceId);
}

// What a participant keeps of a peer it met on the wire. It is the peer's
// proxy in the engines of the volatile secure channel: it leaves them when
// it is destroyed (under the records' mutex).
struct PRESSecurityWirePeer {
    PRESSecurityWirePeer(PRESSecurityWire *owner, const MIGRtpsGuidPrefix &prefix) : owner(owner), prefix(prefix) {}
    ~PRESSecurityWirePeer();
    PRESSecurityWirePeer(const PRESSecurityWirePeer &) = delete;
    PRESSecurityWirePeer &operator=(const PRESSecurityWirePeer &) = delete;

    PRESSecurityWire *const owner;
    const MIGRtpsGuidPrefix prefix;
    DISCWireParticipantSecurity announced;
    std::vector<OVXNetioLocator> locators;  // its metatraffic unicast locators
    void *identityToken = nullptr;          // data holders made from the announcement
    void *permissionsToken = nullptr;
    // The last handshake datagram sent to it, sent again every resend
    // period while the handshake is unfinished (the stateless channel is
    // best effort).
    std::vector<std::uint8_t> lastSent;
    MIGRtpsNanoseconds lastSentAt = 0;
    int resends = 0;
    std::int64_t lastReceivedSn = 0;  // of its handshake messages
    // Its participant's crypto tokens and key revisions that came before
    // its authentication finished here, in the order they came (bounded).
    std::vector<std::vector<std::uint8_t>> earlyTokens;
};

// What one participant holds for one peer.
struct PRESSecurityPeerState {
    void *identity = nullptr;
    void *handshake = nullptr;
    void *requestMessage = nullptr;
    void *permissions = nullptr;
    void *sharedSecret = nullptr;
    void *crypto = nullptr;
    bool authenticated = false;
    bool failed = false;
    // The plug-ins took the peer's participant crypto tokens: what the peer
    // protected can be restored from now on.
    bool keysReceived = false;
    std::unique_ptr<PRESSecurityWirePeer> wire;  // NULL: a peer of this process
};

// A remote endpoint of another process matched with a local endpoint, and
// the crypto handle the plug-ins registered for the pair.
struct PRESSecurityMatchedRemote {
    MIGRtpsGuid guid;
    void *crypto;
    // The plug-ins took the remote endpoint's tokens for the pair: what it
    // protected can be restored from now on.
    bool keysReceived = false;
};

// What a secure participant keeps of one of its endpoints: its security
// attributes (asked once), its own crypto handle and those of the remote
// endpoints of other processes it was matched with. The handles of the
// remote endpoints are given back before the endpoint's own.
struct PRESSecurityLocalEndpoint {
    bool submessageProtected = false;
    void *crypto = nullptr;
    std::vector<PRESSecurityMatchedRemote> remotes;
};

struct PRESSecured {
    PRESParticipant *participant = nullptr;
    PRESParticipantSecurity security{};
    const void *identityToken = nullptr;
    const void *permissionsToken = nullptr;
    MIGRtpsGuidPrefix prefix{};
    DDS_Long domainId = 0;
    PRESSecurityChannel *channel = nullptr;  // set while enabled
    PRESSecurityWire *wire = nullptr;        // set while discovery runs on the wire
    std::map<MIGRtpsGuidPrefix, PRESSecurityPeerState, bool (*)(const MIGRtpsGuidPrefix &, const MIGRtpsGuidPrefix &)>
        peers{PRESSecurityImpl_less};
    // Local endpoints by entity id.
    std::map<MIGRtpsEntityId, PRESSecurityLocalEndpoint> endpoints;
    // Endpoint crypto tokens of peers that came before this side matched
    // the pair they are for (bounded).
    std::vector<DISCWireGenericMessage> earlyEndpointTokens;
    // Remote endpoints of other processes that announced they protect
    // their submessages, and how many plain ones of theirs were refused.
    std::set<MIGRtpsGuid, OVXOsapiGuidLess> protectedRemotes;
    std::uint64_t downgrades = 0;
};

namespace pressecurity {
using Secured = PRESSecured;
using PeerState = PRESSecurityPeerState;
}  // namespace pressecurity

std::recursive_mutex &PRESSecurityImpl_mutex();
// Whether any participant of this process is secure: without one every
// operation answers at once, with no lock taken.
bool PRESSecurityImpl_anySecure();
// The record of a participant of this process, by itself or by its GUID
// prefix (caller holds the mutex); NULL when it is not secure.
PRESSecured *PRESSecurityImpl_find(const PRESParticipant *participant);
PRESSecured *PRESSecurityImpl_find(const MIGRtpsGuidPrefix &prefix);

// ---- Endpoint handles (caller holds the mutex)

using PRESSecRegisterLocalEndpointFn = void *(*)(PRESParticipant *, DDS_UnsignedLongLong *, void *,
                                                 const PRESSecurityPropertyList *,
                                                 const PRESEndpointSecurityAttributes *, const MIGRtpsGuid *,
                                                 REDAWorker *);
using PRESSecRegisterMatchedRemoteFn = void *(*)(PRESParticipant *, void *localEndpoint, void *remoteParticipant,
                                                 void *sharedSecret, DDS_Long kind, REDAWorker *);

// Gives a handle back through the plug-ins' slot, once.
template <typename F>
void PRESSecurityImpl_returnHandle(PRESSecured *s, PRESSecurityForwarderSlot slot, void *&handle, REDAWorker *worker) {
    if (handle != nullptr) {
        PRESSecurity_slot<F>(s->security, slot)(s->participant, handle, worker);
        handle = nullptr;
    }
}

inline PRESSecurityForwarderSlot PRESSecurityImpl_unregisterSlot(MIGRtpsEntityId id) {
    return MIGRtpsEntityId_isReader(id) ? PRES_SEC_UNREGISTER_DATAREADER : PRES_SEC_UNREGISTER_DATAWRITER;
}

// Gives back the handles of the local endpoint's matched remote endpoints
// that match names.
template <typename Names>
void PRESSecurityImpl_forgetRemotesWhere(PRESSecured *s, PRESSecurityLocalEndpoint &e, Names names,
                                         REDAWorker *worker) {
    std::erase_if(e.remotes, [&](PRESSecurityMatchedRemote &r) {
        if (!names(r.guid)) {
            return false;
        }
        PRESSecurityImpl_returnHandle<PRESSecReturnHandleFn>(s, PRESSecurityImpl_unregisterSlot(r.guid.objectId),
                                                             r.crypto, worker);
        return true;
    });
}

// A local endpoint's handle is about to go, with its pairs': a suite that
// wants to know is told first.
void PRESSecurityImpl_preunregister(PRESSecured *s, MIGRtpsEntityId id, void *crypto, REDAWorker *worker);

// The local endpoint's record: its attributes asked of the access control
// and its crypto registered the first time (topicName NULL: only a record
// made before). NULL when unknown or out of memory.
PRESSecurityLocalEndpoint *PRESSecurityImpl_localEndpoint(PRESSecured *s, const MIGRtpsGuid &endpoint,
                                                          const char *topicName);

// Logs a failed step of the endpoints' security.
void PRESSecurityImpl_logEndpointFailure(const char *what);

// Messages of the channel (caller holds the mutex; the channel is enabled).
void *PRESSecurityImpl_takeMessage(PRESSecured *s, int kind, REDAWorker *worker);
// A message this side made (returnTokens: its tokens go back to the
// plug-ins) or one made from the wire (they are the message's own).
void PRESSecurityImpl_giveBack(PRESSecured *s, int kind, void *message, bool returnTokens, REDAWorker *worker);
// Counts a message carried and shows it to the observer.
void PRESSecurityImpl_carried(PRESSecured *from, const void *message, int kind);

// The steps of an authentication (caller holds the mutex). Results are the
// plug-ins' validation results: 0 and 5 mean authenticated, 4 a handshake
// message goes to the peer.
//
// Validates the peer's identity; *request is the handshake request when
// this side begins.
int PRESSecurityImpl_begin(PRESSecured *self, PRESSecurityPeerState &state, const void *identityToken,
                           const MIGRtpsGuidPrefix &peer, void **request, REDAWorker *worker);
// One handshake message from the peer; *reply is the answer, if any.
int PRESSecurityImpl_receive(PRESSecured *self, PRESSecurityPeerState &state, void *message,
                             const MIGRtpsGuidPrefix &peer, void **reply, REDAWorker *worker);
// The peer is authenticated: its permissions, the shared secret, its crypto
// registration; *cryptoTokens (may stay NULL) go to the peer.
bool PRESSecurityImpl_finish(PRESSecured *self, PRESSecurityPeerState &state, const void *permissionsToken,
                             const MIGRtpsGuidPrefix &peer, void **cryptoTokens, REDAWorker *worker);
inline bool PRESSecurityImpl_isOk(int result) { return result == 0 || result == 5; }
// Gives back everything s held for the peer.
void PRESSecurityImpl_forget(PRESSecured *s, PRESSecurityPeerState &state, REDAWorker *worker);

// A peer's datawriter or datareader crypto tokens from the wire: given to
// the plug-ins for the pair they name, or kept until this side matched it
// (caller holds the mutex).
void PRESSecurityImpl_takeEndpointTokens(PRESSecured *s, const DISCWireGenericMessage &m, REDAWorker *worker);
// The tokens of the local endpoint for the matched remote endpoint of a
// peer on the wire, to that peer over the volatile secure channel; the
// message goes back to the plug-ins (caller holds the mutex).
bool PRESSecurityImpl_sendEndpointTokens(PRESSecured *s, int kind, void *message, const MIGRtpsGuid &local,
                                         const MIGRtpsGuid &remote, REDAWorker *worker);

// The tokens of a new local key revision to an authenticated peer on the
// wire, over the volatile secure channel; the message stays the caller's
// (caller holds the mutex).
void PRESSecurityImpl_sendKeyRevision(PRESSecured *s, PRESSecurityPeerState &state, const MIGRtpsGuidPrefix &remote,
                                      void *message, REDAWorker *worker);

// A remote endpoint of another process is gone, or a local endpoint is
// deleted: the handles of its pairs go back (a local endpoint's own last).
void PRESSecurityImpl_forgetRemoteEndpoint(PRESSecured *s, const MIGRtpsGuid &remote, REDAWorker *worker);
void PRESSecurityImpl_forgetLocalEndpoint(PRESSecured *s, const MIGRtpsGuid &local, REDAWorker *worker);

// The token conversion of the channels (the same for every participant);
// NULL until a channel was created.
bool (*PRESSecurityImpl_tokenToWire())(const void *holder, DISCWireToken *out);

// The channel's sample plug-in and record; false without a channel.
// Appends one submessage of id (a secure one, whose body the codec does not
// read) with body, in little-endian order and padded to four octets, as
// the message codec writes it; false when it does not fit a submessage.
// May throw std::bad_alloc.
bool PRESSecurityImpl_appendSubmessage(std::vector<std::uint8_t> *out, std::uint8_t id, const std::uint8_t *body,
                                       std::size_t length);

bool PRESSecurityChannel_access(PRESSecurityChannel *channel, const PRESSecurityChannelSamplePlugin **plugin,
                                void **record);

// Logs a failed step of the secure wire.
void PRESSecurityImpl_warnWire(const char *what);
// The participant's sends go through the protection of its messages, and
// its receiver restores what its peers protected (SecureWireGuard.cpp).
void PRESSecurityImpl_guardMessages(PRESParticipant *participant, OVXNetioConfigurator *transports,
                                    MIGRtpsMessageReceiver *receiver);

// The wire half (SecureWire.cpp): begins with the peers of the wire that
// were heard before the channel was enabled (caller holds the mutex); the
// ones authenticated at once are told to the listener with no lock held.
std::vector<MIGRtpsGuidPrefix> PRESSecurityWire_beginPending(PRESSecured *self, REDAWorker *worker);
void PRESSecurityWire_tellAuthenticated(PRESSecurityWire *self, const std::vector<MIGRtpsGuidPrefix> &remotes,
                                        REDAWorker *worker);
